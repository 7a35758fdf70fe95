/* A window for a screensaver's preview to draw into: prints its handle (decimal), then after
   the milliseconds given destroys itself and ends. usage: windows_parent.exe MILLISECONDS */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  const DWORD lifetime = argc > 1 ? (DWORD)atoi(argv[1]) : 5000;
  HWND window = CreateWindowExA(0, "STATIC", "preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
  if (window == NULL) return 1;
  printf("%llu\n", (unsigned long long)(uintptr_t)window);
  fflush(stdout);
  const DWORD end = GetTickCount() + lifetime;
  MSG message;
  while ((LONG)(end - GetTickCount()) > 0) {
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  DestroyWindow(window);
  return 0;
}
