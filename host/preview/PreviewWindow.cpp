#include "PreviewWindow.h"

#include "GlEntryPoints.h"

#include <GL/glew.h>
// After GLEW, which must come before any other GL header.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fxhost::preview {
namespace {

// GLFW reports its failures through a callback; the last one becomes the message.
std::string& LastGlfwError() {
    static std::string text;
    return text;
}

void RememberGlfwError(int /*code*/, const char* description) {
    LastGlfwError() = description ? description : "unknown GLFW error";
}

// A readable proportional font when the system has it; ImGui's built-in bitmap font otherwise.
void LoadFont(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::error_code error;
    if (std::filesystem::exists(kFont, error) && io.Fonts->AddFontFromFileTTF(kFont, 15.0f * scale)) return;
    ImFontConfig config;
    config.SizePixels = 13.0f * scale;
    io.Fonts->AddFontDefault(&config);
}

}  // namespace

PreviewWindow::~PreviewWindow() {
    Close();
}

void PreviewWindow::Open(int width, int height, const std::string& title, bool vsync) {
    glfwSetErrorCallback(RememberGlfwError);
    LastGlfwError().clear();
    if (!glfwInit()) throw std::runtime_error("preview needs a display: " + LastGlfwError());
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window_) throw std::runtime_error("preview needs a display: " + LastGlfwError());
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(vsync ? 1 : 0);
    LoadGlEntryPoints();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // the layout is fixed; nothing to remember between runs
    ImGui::StyleColorsDark();
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    glfwGetWindowContentScale(window_, &scaleX, &scaleY);
    contentScale_ = scaleX > 0.0f ? scaleX : 1.0f;
    ImGui::GetStyle().ScaleAllSizes(contentScale_);
    LoadFont(contentScale_);
    imguiStarted_ = true;
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
}

void PreviewWindow::Close() {
    if (imguiStarted_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        imguiStarted_ = false;
    }
    if (window_) {
        glfwDestroyWindow(window_);
        window_ = nullptr;
    }
    // No glfwTerminate: it closes the X connection, which unloads Mesa's GLX driver with the allocations it
    // never frees, and LeakSanitizer then reports them from a library it can no longer name. The driver
    // stays loaded until the process ends, as with fxhost's headless EGL context.
}

bool PreviewWindow::ShouldClose() const {
    return glfwWindowShouldClose(window_) != 0;
}

void PreviewWindow::PollEvents() const {
    glfwPollEvents();
}

void PreviewWindow::BeginInterface() const {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

void PreviewWindow::RenderInterface() const {
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, FramebufferWidth(), FramebufferHeight());
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void PreviewWindow::Swap() const {
    glfwSwapBuffers(window_);
}

int PreviewWindow::Width() const {
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window_, &width, &height);
    return width;
}

int PreviewWindow::Height() const {
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window_, &width, &height);
    return height;
}

int PreviewWindow::FramebufferWidth() const {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return width;
}

int PreviewWindow::FramebufferHeight() const {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return height;
}

Image PreviewWindow::ReadBackBuffer() const {
    const int width = FramebufferWidth();
    const int height = FramebufferHeight();
    Image bottomUp(width, height);
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    Image image(width, height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.Pixel(0, y), bottomUp.Pixel(0, height - 1 - y), rowBytes);
    // The window has no alpha to keep: what is seen is opaque.
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

}  // namespace fxhost::preview
