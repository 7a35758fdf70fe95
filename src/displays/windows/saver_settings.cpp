/*
 * Keeps a program's trails speed and scaling filter in the registry and lets the user edit them in
 * a small window built by hand from standard controls. RunSettingsDialog loads the stored values
 * into a Dialog on its stack, fills the controls from it and runs its own message loop until the
 * window procedure sets done. The procedure copies the controls back into the Dialog on OK only,
 * and the values are written after the window is gone. Reading and the dialog apply the same speed
 * limits.
 */
#include "displays/windows/saver_settings.h"

#include <windows.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace {

// Indexed by the numeric value of Filter, and also the order of the combo box entries, so a new or
// moved enumerator needs the same change here. The registry stores the name, not the index.
constexpr std::array<std::string_view, 3> kFilterNames = {"sharp", "nearest", "linear"};
// The highest speed accepted, both from the registry and from the edit field; the lowest is 1.
constexpr uint32_t kMaxSpeed = 100'000'000;
constexpr wchar_t kDialogClass[] = L"VgaEffectsSettings";
enum Control { kSpeedEdit = 101, kFilterBox = 102 };

// The dialog's state, reached from its window procedure through the window's user data.
struct Dialog {
  SaverSettings settings;
  HWND speed = nullptr, filter = nullptr;
  bool done = false, accepted = false;
};

// Only records the outcome in the Dialog; destroying the window is left to RunSettingsDialog,
// whose loop watches done.
LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      // This message comes while CreateWindowExW is still running, so the pointer is in place for
      // the messages after it. Those that come earlier find null, hence the null checks below.
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_COMMAND:
      if (dialog == nullptr) break;
      if (LOWORD(wParam) == IDOK) {
        char text[16] = {};
        GetWindowTextA(dialog->speed, text, sizeof text);
        const unsigned long speed = std::strtoul(text, nullptr, 10);
        // An empty field reads as 0 and an overlong number as a huge one, and both fail this test:
        // the earlier speed stays and OK still closes the dialog.
        if (speed >= 1 && speed <= kMaxSpeed) dialog->settings.trailsSpeed = static_cast<uint32_t>(speed);
        const LRESULT chosen = SendMessageW(dialog->filter, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL gives -1, which leaves the filter unchanged.
        if (chosen >= 0 && chosen < static_cast<LRESULT>(kFilterNames.size())) {
          dialog->settings.filter = static_cast<Filter>(chosen);
        }
        dialog->accepted = true;
        dialog->done = true;
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        dialog->done = true;
        return 0;
      }
      break;
    case WM_CLOSE:
      if (dialog != nullptr) dialog->done = true;
      // Returning here keeps DefWindowProcW from destroying the window while the loop still uses
      // its handle.
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Control(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int width, int height,
             int id) {
  HWND control = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return control;
}

}  // namespace

// The pointer ends in a zero byte because the views are made from string literals. The filter must
// be one of the listed values, as the index is not checked.
const char* FilterName(Filter filter) { return kFilterNames[static_cast<size_t>(filter)].data(); }

std::string SaverSettingsKey(const std::string& program) { return "Software\\vga-effects\\" + program; }

SaverSettings ReadSaverSettings(const std::string& program) {
  SaverSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SaverSettingsKey(program).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return settings;
  }
  DWORD speed = 0, size = sizeof speed, type = 0;
  if (RegQueryValueExA(key, "Speed", nullptr, &type, reinterpret_cast<BYTE*>(&speed), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && speed >= 1 && speed <= kMaxSpeed) {
    settings.trailsSpeed = speed;
  }
  char filter[16] = {};
  // The query above overwrote size, so it is set again. One byte is held back because a registry
  // string may lack its terminator; the zeroed last byte then ends it. A longer value makes the
  // query fail and the default stays.
  size = sizeof filter - 1;
  if (RegQueryValueExA(key, "Filter", nullptr, &type, reinterpret_cast<BYTE*>(filter), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    for (size_t i = 0; i < kFilterNames.size(); ++i) {
      if (kFilterNames[i] == filter) settings.filter = static_cast<Filter>(i);
    }
  }
  RegCloseKey(key);
  return settings;
}

bool WriteSaverSettings(const std::string& program, const SaverSettings& settings) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SaverSettingsKey(program).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const DWORD speed = settings.trailsSpeed;
  const std::string filter = FilterName(settings.filter);
  // The filter is not written when the speed fails, and the key is closed in both cases. The
  // string's size counts its terminator: 6 bytes for "sharp".
  const bool written =
      RegSetValueExA(key, "Speed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&speed), sizeof speed) == ERROR_SUCCESS &&
      RegSetValueExA(key, "Filter", 0, REG_SZ, reinterpret_cast<const BYTE*>(filter.c_str()),
                     static_cast<DWORD>(filter.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

// Blocks until the dialog ends. Dialog lives on this stack frame and the window points to it, so
// the window has to be destroyed before returning.
bool RunSettingsDialog(const std::string& program, uint64_t owner) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DialogProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kDialogClass;
  // On a second call the class exists already and this fails; the result is not needed, since
  // creating the window would show a real failure.
  RegisterClassExW(&windowClass);

  Dialog dialog;
  dialog.settings = ReadSaverSettings(program);
  const std::wstring title = std::wstring(program.begin(), program.end()) + L" settings";
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(owner));
  // An owner that has gone away in the meantime counts as none, and the dialog still opens.
  if (parent != nullptr && !IsWindow(parent)) parent = nullptr;
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kDialogClass, title.c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 300, 170, parent,
                                nullptr, instance, &dialog);
  if (window == nullptr) return false;
  Control(window, L"STATIC", L"Trails' speed (iterations a second):", 0, 12, 14, 190, 20, -1);
  dialog.speed = Control(window, L"EDIT", std::to_wstring(dialog.settings.trailsSpeed).c_str(),
                         WS_BORDER | WS_TABSTOP | ES_NUMBER, 205, 12, 75, 22, kSpeedEdit);
  Control(window, L"STATIC", L"Scaling filter:", 0, 12, 48, 150, 20, -1);
  // The height of 100 includes the list that drops down, not just the closed box.
  dialog.filter = Control(window, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 205, 45, 75, 100, kFilterBox);
  for (const std::string_view name : kFilterNames) {
    const std::wstring wide(name.begin(), name.end());
    SendMessageW(dialog.filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  SendMessageW(dialog.filter, CB_SETCURSEL, static_cast<WPARAM>(dialog.settings.filter), 0);
  Control(window, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 95, 80, 26, IDOK);
  Control(window, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 200, 95, 80, 26, IDCANCEL);
  // Disabling the owner makes the dialog modal to it.
  if (parent != nullptr) EnableWindow(parent, FALSE);
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  // The speed first, all of it selected, so that typing replaces it.
  SetFocus(dialog.speed);
  SendMessageW(dialog.speed, EM_SETSEL, 0, -1);
  MSG message;
  while (!dialog.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Handles Tab between the controls and turns Enter and Escape into the IDOK and IDCANCEL
    // commands that the procedure waits for.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The owner is enabled before the dialog is destroyed: a disabled window cannot be activated,
  // and the system would bring some other window to the front.
  if (parent != nullptr) EnableWindow(parent, TRUE);
  DestroyWindow(window);
  return dialog.accepted && WriteSaverSettings(program, dialog.settings);
}
