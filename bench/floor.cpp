// The floor of the benchmark: placed on the medium in the place of Setup.exe and started
// the same way, it does the least a silent run over present prerequisites must do. It
// loads ruvuvara.xml beside itself with MSXML 6 once, asks Windows Installer for the file
// version of each prerequisite's FilePath once, starts the product named by
// InstallationPath with "/quiet", waits for it and ends with its exit code.
#include <windows.h>
#include <msxml2.h>

#include <string>

namespace {

// MinGW has no msxml6.h: the DOMDocument60 class and the IXMLDOMDocument2 interface.
const CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const IID kIXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

using GetFileVersionFn = UINT(WINAPI*)(LPCWSTR, LPWSTR, LPDWORD, LPWSTR, LPDWORD);

std::wstring Text(IXMLDOMNode* node) {
  BSTR text = nullptr;
  std::wstring result;
  if (SUCCEEDED(node->get_text(&text)) && text != nullptr) result.assign(text, ::SysStringLen(text));
  ::SysFreeString(text);
  return result;
}

// The texts of the nodes `xpath` selects, in document order.
template <typename Each>
void ForEachText(IXMLDOMDocument2* document, const wchar_t* xpath, Each each) {
  BSTR query = ::SysAllocString(xpath);
  IXMLDOMNodeList* list = nullptr;
  if (SUCCEEDED(document->selectNodes(query, &list)) && list != nullptr) {
    long length = 0;
    list->get_length(&length);
    for (long i = 0; i < length; ++i) {
      IXMLDOMNode* node = nullptr;
      if (SUCCEEDED(list->get_item(i, &node)) && node != nullptr) {
        each(Text(node));
        node->Release();
      }
    }
    list->Release();
  }
  ::SysFreeString(query);
}

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring folder(module);
  folder.erase(folder.rfind(L'\\') + 1);

  HMODULE msi = ::LoadLibraryExW(SystemFile(L"msi.dll").c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Through the generic function type, which converts to any other without a warning.
  auto getFileVersion =
      msi ? reinterpret_cast<GetFileVersionFn>(reinterpret_cast<void (*)()>(::GetProcAddress(msi, "MsiGetFileVersionW")))
          : nullptr;
  if (getFileVersion == nullptr || FAILED(::CoInitialize(nullptr))) return 1;
  IXMLDOMDocument2* document = nullptr;
  if (FAILED(::CoCreateInstance(kDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIXmlDomDocument2,
                                reinterpret_cast<void**>(&document)))) {
    return 1;
  }
  document->put_async(VARIANT_FALSE);
  VARIANT source;
  ::VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = ::SysAllocString((folder + L"ruvuvara.xml").c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(document->load(source, &loaded)) || loaded != VARIANT_TRUE) return 1;
  ::VariantClear(&source);

  ForEachText(document, L"//Prerequisites//Prerequisite/FilePath", [&](const std::wstring& path) {
    wchar_t version[64] = {};
    DWORD length = 64;
    getFileVersion(path.c_str(), version, &length, nullptr, nullptr);
  });
  std::wstring product;
  ForEachText(document, L"//Prerequisites//Product//InstallationPath", [&](const std::wstring& path) { product = path; });
  document->Release();
  ::CoUninitialize();

  std::wstring command = L"\"" + folder + product + L"\" /quiet";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW((folder + product).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return 1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}
