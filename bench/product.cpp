// The product of the benchmark's medium: it starts and ends with 0 at once.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
