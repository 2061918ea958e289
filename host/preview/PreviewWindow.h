// The preview's window: GLFW with one OpenGL 4.1 core, forward-compatible context in which the plug-in, the
// output view and Dear ImGui all draw, and ImGui's GLFW and OpenGL 3 back ends on it.
#pragma once

#include "Image.h"

#include <string>

struct GLFWwindow;

namespace fxhost::preview {

class PreviewWindow {
public:
    PreviewWindow() = default;
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;
    // Closes the window if Close was not called (after a failure); GL objects are the caller's to release
    // before that.
    ~PreviewWindow();

    // Opens the window (size in screen coordinates), makes its context current, loads the host's GL entry
    // points and starts ImGui. Throws std::runtime_error "preview needs a display: ..." when GLFW finds no
    // display or cannot make the window, and a plain std::runtime_error when the context lacks GL 4.1.
    void Open(int width, int height, const std::string& title, bool vsync);
    void Close();

    bool ShouldClose() const;
    void PollEvents() const;
    // ImGui's frame: Begin before building the controls, Render after the scene is drawn (it draws the
    // interface over the default framebuffer and puts back the GL state it changed).
    void BeginInterface() const;
    void RenderInterface() const;
    void Swap() const;

    int Width() const;
    int Height() const;
    // In pixels; larger than Width x Height on a HiDPI screen.
    int FramebufferWidth() const;
    int FramebufferHeight() const;

    // The screen's content scale (1 on a standard screen, 2 on a HiDPI one that X11 reports in pixels):
    // fonts and the panel are sized by it.
    float ContentScale() const { return contentScale_; }

    // The back buffer as drawn so far (call before Swap), top row first, opaque.
    Image ReadBackBuffer() const;

private:
    GLFWwindow* window_ = nullptr;
    bool imguiStarted_ = false;
    float contentScale_ = 1.0f;
};

}  // namespace fxhost::preview
