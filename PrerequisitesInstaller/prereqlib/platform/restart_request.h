// The restart-and-resume operation of the application, reached from the shared
// library. Setup installs its own operation at start; a program that links the shared
// library without the application (the query library) keeps the stand-in, which does
// nothing and returns, as the application's operation does when no restart happens.
#pragma once

using RestartForResumeOperation = void (*)(bool silent);

// Installs `operation` (nullptr restores the stand-in); returns the previous one.
RestartForResumeOperation SetRestartForResumeOperation(RestartForResumeOperation operation);
// Registers the resume entry and restarts Windows through the installed operation;
// returns when no restart happens.
void RequestRestartForResume(bool silent);

// The debugger line of a restart passed over because of /norestart (an installer's own
// arguments, or setup's command line).
inline constexpr wchar_t kSkipRestartForNoRestart[] = L"Skip restart machine due to 'norestart' option";

// An installer asked for a restart that is left for later (its command says
// /norestart): the application hears of it through the installed report (the stand-in
// ignores it).
using RestartLeftReport = void (*)();
RestartLeftReport SetRestartLeftReport(RestartLeftReport report);
void ReportRestartLeftForLater();

// How many restarts were asked for or left for later so far in this process: a step
// that changed it may finish its work only after the restart.
unsigned RestartRequestsSoFar();
