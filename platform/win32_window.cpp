// The Windows window system. The host's message loop calls our window
// procedure, so events are handed to the frame from there: a paint is drawn
// at once inside BeginPaint and EndPaint, and a press is handled at once
// unless another press is still being handled (a control tracking the mouse
// pumps messages), in which case it waits in the window's queue for the
// frame's idle pass. The buttons come from the messages themselves: a quick
// click is over before its press is handled, and the system's asynchronous
// key state would already read the button up. Drags from other programs come
// through OLE: a drop target registered for the window passes them on to the
// frame's drop target in the toolkit's terms.
#include <ole2.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/module_handle.h"
#include "platform/platform.h"

namespace toolkit::platform {

namespace {

// How many ancestors getAncestry follows at most.
constexpr int kAncestryLimit = 64;

int32_t modifierMask() {
    int32_t mask = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        mask |= kShift;
    if (GetKeyState(VK_CONTROL) < 0)
        mask |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        mask |= kAlt;
    return mask;
}

// The toolkit's mask for the key flags of a mouse message. The system reports
// logical buttons (a user's swap is already applied).
int32_t maskOfKeyFlags(WPARAM flags) {
    int32_t mask = 0;
    if (flags & MK_LBUTTON)
        mask |= kLButton;
    if (flags & MK_MBUTTON)
        mask |= kMButton;
    if (flags & MK_RBUTTON)
        mask |= kRButton;
    if (flags & MK_SHIFT)
        mask |= kShift;
    if (flags & MK_CONTROL)
        mask |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        mask |= kAlt;
    return mask;
}

CSpot spotOf(LPARAM position) {
    return CSpot(int32_t(static_cast<int16_t>(LOWORD(position))), int32_t(static_cast<int16_t>(HIWORD(position))));
}

class Win32WindowSystem;
class Win32Window;

// OLE's view of one window as a drop target: each call becomes the same call
// of the toolkit's drop target, with what the dragged data offers (text, a
// file list and its number of files). Points are in screen coordinates, as
// the drop contract has them.
class OleDropTarget final : public ::IDropTarget {
public:
    explicit OleDropTarget(Win32Window* owner) : window(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<::IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

    Win32Window* window;  // null once the window no longer takes drops

private:
    ~OleDropTarget() = default;
    toolkit::platform::IDropTarget* target() const;

    ULONG references = 1;
    DragData dragData;
    int32_t lastEffect = kDropEffectNone;  // the latest answer; a drop starts from it
};

class Win32Window final : public NativeWindow {
public:
    Win32Window(Win32WindowSystem& owner, int32_t width, int32_t height) : system(owner), image(width, height) {}

    RasterSurface* acquireSurface() override { return alive ? &image : nullptr; }
    void releaseSurface(RasterSurface* surface, const CArea& changed) override {
        if (surface == &image)
            push(changed);
    }
    CSpot getScreenOrigin() override {
        POINT origin{0, 0};
        if (alive)
            ClientToScreen(handle, &origin);
        return CSpot(origin.x, origin.y);
    }
    uintptr_t nativeId() const override { return reinterpret_cast<uintptr_t>(handle); }
    bool isAlive() const override { return alive; }
    void resize(int32_t width, int32_t height) override {
        if (!alive || width <= 0 || height <= 0)
            return;
        image = RasterSurface(width, height);
        SetWindowPos(handle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void setCursor(int32_t shape) override;
    std::vector<CArea> getAncestry() override;
    void acceptDrops(bool accept) override;

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    Win32WindowSystem& system;
    HWND handle = nullptr;
    bool alive = true;
    bool disposed = false;   // we destroy it: its handler hears nothing more
    int32_t inMessages = 0;  // window procedure calls under way
    int32_t inInput = 0;     // presses and wheel notches being handled
    HCURSOR cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* arrow */);
    OleDropTarget* oleTarget = nullptr;  // registered with OLE while drops are taken

private:
    void push(const CArea& changed);
    void deliver(const WindowEvent& event);

    RasterSurface image;
};

class Win32WindowSystem final : public WindowSystem {
public:
    bool readPointer(PointerState& state) override {
        if (connectionCount() == 0)
            return false;
        POINT where{};
        if (!GetCursorPos(&where))
            return false;
        state.screen = CSpot(where.x, where.y);
        state.buttons = (messageButtons & (kLButton | kMButton | kRButton)) | modifierMask();
        return true;
    }
    uint32_t ticks() override { return GetTickCount(); }
    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }

    // The buttons of the latest mouse message of any of our windows.
    int32_t messageButtons = 0;
    // OLE is set up for this thread (drag and drop works).
    bool oleReady = false;

protected:
    bool openConnection() override {
        // S_FALSE: the host set OLE up already; it is counted all the same.
        // A host that chose a multithreaded apartment gets no drops.
        oleReady = SUCCEEDED(OleInitialize(nullptr));
        return true;
    }
    void closeConnection() override {
        for (const std::string& name : classes)
            UnregisterClassA(name.c_str(), static_cast<HINSTANCE>(moduleHandle));
        classes.clear();
        messageButtons = 0;
        if (oleReady)
            OleUninitialize();
        oleReady = false;
    }
    NativeWindow* makeChildWindow(uintptr_t parent, int32_t width, int32_t height, const char* title,
                                  const char* className) override;
    void disposeWindow(NativeWindow* window) override {
        auto* own = static_cast<Win32Window*>(window);
        own->disposed = true;
        ++own->inMessages;  // the messages of its destruction must not free it
        if (own->alive)
            DestroyWindow(own->handle);
        --own->inMessages;
        // A window whose procedure is still under way (it destroyed itself
        // from a handler) is freed when that call returns.
        if (own->inMessages == 0)
            delete own;
    }
    // Hands every message that waits for our windows to their procedure.
    void readEvents() override {
        std::vector<HWND> handles;
        for (NativeWindow* window : openWindows())
            handles.push_back(reinterpret_cast<HWND>(window->nativeId()));
        MSG message;
        for (HWND handle : handles)
            while (IsWindow(handle) && PeekMessageA(&message, handle, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
    }

private:
    bool registerClass(const char* name);

    std::vector<std::string> classes;
};

LRESULT CALLBACK windowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        window->handle = handle;
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(handle, GWLP_USERDATA));
    if (!window)
        return DefWindowProcA(handle, message, wParam, lParam);
    ++window->inMessages;
    const LRESULT result = window->handleMessage(message, wParam, lParam);
    if (--window->inMessages == 0 && window->disposed && !window->alive)
        delete window;
    return result;
}

bool Win32WindowSystem::registerClass(const char* name) {
    if (std::find(classes.begin(), classes.end(), name) != classes.end())
        return true;
    WNDCLASSEXA description{};
    description.cbSize = sizeof description;
    description.style = CS_GLOBALCLASS;
    description.lpfnWndProc = windowProcedure;
    description.hInstance = static_cast<HINSTANCE>(moduleHandle);
    description.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    description.lpszClassName = name;
    if (!RegisterClassExA(&description) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    classes.emplace_back(name);
    return true;
}

NativeWindow* Win32WindowSystem::makeChildWindow(uintptr_t parent, int32_t width, int32_t height, const char* title,
                                                 const char* className) {
    HWND parentHandle = reinterpret_cast<HWND>(parent);
    if (!parentHandle || !IsWindow(parentHandle) || !registerClass(className))
        return nullptr;
    auto* window = new Win32Window(*this, width, height);
    HWND handle = CreateWindowExA(0, className, title, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                                  parentHandle, nullptr, static_cast<HINSTANCE>(moduleHandle), window);
    if (!handle) {
        delete window;
        return nullptr;
    }
    return window;
}

void Win32Window::push(const CArea& changed) {
    const CArea area = changed.intersection(image.bounds());
    if (!alive || area.isEmpty())
        return;
    // The changed rows as a top-down DIB as wide as the image's rows.
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = image.stride();
    format.bmiHeader.biHeight = -area.height();
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(handle);
    if (!dc)
        return;
    SetDIBitsToDevice(dc, area.left, area.top, DWORD(area.width()), DWORD(area.height()), area.left, 0, 0,
                      UINT(area.height()), image.row(area.top), &format, DIB_RGB_COLORS);
    ReleaseDC(handle, dc);
}

void Win32Window::deliver(const WindowEvent& event) {
    WindowEventHandler* handler = getEventHandler();
    if (!handler || disposed)
        return;
    const bool input = event.kind == WindowEvent::buttonPress || event.kind == WindowEvent::wheel;
    if (!input) {
        handler->handleWindowEvent(this, event);
        return;
    }
    if (inInput > 0) {
        queueEvent(event);
        return;
    }
    ++inInput;
    handler->handleWindowEvent(this, event);
    --inInput;
}

void Win32Window::setCursor(int32_t shape) {
    const char* name = MAKEINTRESOURCEA(32512);  // arrow
    switch (shape) {
        case kCursorWait:
            name = MAKEINTRESOURCEA(32514);
            break;
        case kCursorHSize:
            name = MAKEINTRESOURCEA(32644);
            break;
        case kCursorVSize:
            name = MAKEINTRESOURCEA(32645);
            break;
        case kCursorSizeAll:
            name = MAKEINTRESOURCEA(32646);
            break;
        case kCursorNESWSize:
            name = MAKEINTRESOURCEA(32643);
            break;
        case kCursorNWSESize:
            name = MAKEINTRESOURCEA(32642);
            break;
        case kCursorNotAllowed:
            name = MAKEINTRESOURCEA(32648);
            break;
        case kCursorHand:
            name = MAKEINTRESOURCEA(32649);
            break;
        default:
            break;
    }
    cursor = LoadCursorA(nullptr, name);
    POINT where{};
    if (alive && GetCursorPos(&where) && WindowFromPoint(where) == handle)
        SetCursor(cursor);
}

void Win32Window::acceptDrops(bool accept) {
    if (accept && !oleTarget && alive && system.oleReady) {
        oleTarget = new OleDropTarget(this);
        if (RegisterDragDrop(handle, oleTarget) != S_OK) {
            oleTarget->window = nullptr;
            oleTarget->Release();
            oleTarget = nullptr;
        }
    } else if (!accept && oleTarget) {
        if (alive)
            RevokeDragDrop(handle);
        oleTarget->window = nullptr;
        oleTarget->Release();
        oleTarget = nullptr;
    }
}

// What a dragged object offers, in the drop contract's terms.
DragData describeDrag(IDataObject* data) {
    DragData offer;
    if (!data)
        return offer;
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    offer.text = data->QueryGetData(&text) == S_OK;
    offer.fileList = data->QueryGetData(&files) == S_OK;
    STGMEDIUM medium{};
    if (offer.fileList && data->GetData(&files, &medium) == S_OK) {
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
            if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
                offer.fileCount = int32_t(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0));
                GlobalUnlock(medium.hGlobal);
            }
        }
        ReleaseStgMedium(&medium);
    }
    return offer;
}

DWORD oleEffect(int32_t effect) { return effect == kDropEffectMove ? DROPEFFECT_MOVE : DROPEFFECT_NONE; }

toolkit::platform::IDropTarget* OleDropTarget::target() const { return window ? window->getDropTarget() : nullptr; }

HRESULT OleDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    int32_t answer = kDropEffectNone;
    dragData = describeDrag(data);
    if (auto* to = target())
        to->DragEnter(&dragData, maskOfKeyFlags(keys), CSpot(point.x, point.y), answer);
    lastEffect = answer;
    *effect = oleEffect(answer);
    return S_OK;
}

HRESULT OleDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect) {
    int32_t answer = kDropEffectNone;
    if (auto* to = target())
        to->DragOver(maskOfKeyFlags(keys), CSpot(point.x, point.y), answer);
    lastEffect = answer;
    *effect = oleEffect(answer);
    return S_OK;
}

HRESULT OleDropTarget::DragLeave() {
    lastEffect = kDropEffectNone;
    if (auto* to = target())
        to->DragLeave();
    return S_OK;
}

HRESULT OleDropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    int32_t answer = lastEffect;
    lastEffect = kDropEffectNone;
    dragData = describeDrag(data);
    if (auto* to = target())
        to->Drop(&dragData, maskOfKeyFlags(keys), CSpot(point.x, point.y), answer);
    *effect = oleEffect(answer);
    return S_OK;
}

std::vector<CArea> Win32Window::getAncestry() {
    std::vector<CArea> chain;
    HWND current = alive ? handle : nullptr;
    while (current && int(chain.size()) < kAncestryLimit) {
        RECT box{};
        if (!GetWindowRect(current, &box))
            return {};
        HWND parent = (GetWindowLongPtrA(current, GWL_STYLE) & WS_CHILD) ? GetParent(current) : nullptr;
        if (parent)
            MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&box), 2);
        chain.emplace_back(box.left, box.top, box.right, box.bottom);
        current = parent;
    }
    return chain;
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            BeginPaint(handle, &paint);
            WindowEvent event;
            event.kind = WindowEvent::expose;
            event.area = CArea(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom);
            if (!event.area.isEmpty())
                deliver(event);
            EndPaint(handle, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: {
            system.messageButtons = maskOfKeyFlags(wParam);
            // Moves and the release reach us while the button is held, also
            // outside the window.
            SetCapture(handle);
            WindowEvent event;
            event.kind = WindowEvent::buttonPress;
            event.where = spotOf(lParam);
            event.buttons = maskOfKeyFlags(wParam);
            deliver(event);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP:
            system.messageButtons = maskOfKeyFlags(wParam);
            if ((system.messageButtons & (kLButton | kMButton | kRButton)) == 0 && GetCapture() == handle)
                ReleaseCapture();
            return 0;
        case WM_MOUSEMOVE:
            system.messageButtons = maskOfKeyFlags(wParam);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: no drag of ours goes on.
            if (reinterpret_cast<HWND>(lParam) != handle)
                system.messageButtons = 0;
            return 0;
        case WM_MOUSEWHEEL: {
            POINT where{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            ScreenToClient(handle, &where);
            const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
            for (int i = 0; i < std::abs(notches); ++i) {
                WindowEvent event;
                event.kind = WindowEvent::wheel;
                event.where = CSpot(where.x, where.y);
                event.distance = notches > 0 ? 1.0f : -1.0f;
                deliver(event);
            }
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(cursor);
                return TRUE;
            }
            break;
        case WM_DESTROY: {
            alive = false;
            WindowEvent event;
            event.kind = WindowEvent::destroyed;
            deliver(event);
            return 0;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrA(handle, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcA(handle, message, wParam, lParam);
}

}  // namespace

WindowSystem& platformWindowSystem() {
    static Win32WindowSystem system;
    return system;
}

}  // namespace toolkit::platform
