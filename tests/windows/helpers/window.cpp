// Test helper: a hidden top-level window titled with this program's full
// path, as the console window of a program started from its folder is. It
// quits with exit code 113 when it receives the character "q".
#include <windows.h>

#include <string>

namespace {
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CHAR && wparam == 'q') {
        PostQuitMessage(int(wparam));
        return 0;
    }
    if (message == WM_TIMER) {
        // Nobody asked it to quit within two minutes: the test is gone.
        PostQuitMessage(1);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));

    WNDCLASSW cls{};
    cls.lpfnWndProc = window_proc;
    cls.hInstance = instance;
    cls.lpszClassName = L"orvanta_wtest_window";
    RegisterClassW(&cls);
    HWND window = CreateWindowExW(0, cls.lpszClassName, path.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, instance, nullptr);
    if (!window)
        return 2;
    SetTimer(window, 1, 120000, nullptr);

    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}
