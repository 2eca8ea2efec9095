#pragma once
// The window's records, shared by its files: what the program's thread and the window thread
// both touch (HostWindow, under its lock or atomic), and what the window thread alone keeps (WindowScreen).
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/host/gathered_input.h"

using WindowClock = std::chrono::steady_clock;

// The window's start, step by step (each with its own deadline: window.cpp).
enum class OpenState : uint8_t { starting, reaching, startingVideo, running, failed };

// One look at display memory: the mode and its pixels.
struct Frame {
    uint8_t mode = 0;
    int width = 0, height = 0;
    bool twoColour = false;
    std::vector<uint8_t> pixels;
};

// What only the window thread touches.
struct WindowScreen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    Frame shown, current;
    std::vector<uint32_t> colours;
    bool dirty = true;   // the window needs drawing even though the picture is the same
    bool closed = false;
    bool looked = false;         // display memory was read at least once
    uint32_t lookedAt = 0;       // its change count then
    WindowClock::time_point presentedAt{};  // the last present, which paces the next
    int connection = -1;         // the X server's socket, waited on beside HostWindow::wake; -1: SDL waits
    bool maximizedBeforeFullScreen = false;
    bool integerScale = false;   // whole multiples of the picture's size (PC_SCALE=integer, Alt+F11)
};

struct HostWindow {
    DisplayMemory display;  // the program's mapping, read but never written here
    std::string title;       // the program's name, for its screen files
    std::string shownTitle;  // the window's title
    int modeWidth = 640;    // of the mode the program is about to show: the first window size is made for it
    bool integerScale = false;  // the picture at whole multiples of its size from the start
    std::thread thread;
    std::mutex lock;
    std::condition_variable opened;
    OpenState state = OpenState::starting;
    std::string error;
    std::atomic<bool> stopping{false};
    bool ended = false;      // the window thread is done and can be joined
    bool abandoned = false;  // the opener gave up waiting: the thread deletes the record when it ends
    bool lost = false;       // the display went away: the window thread is parked for good
    GatheredInput pending;  // what the window thread gathered and the program has not taken yet
    std::condition_variable inputArrived;  // the window thread queued something fresh, ended or lost the display
    // The window thread at rest waits for the X server and this eventfd; the program writes it
    // when it drew while the window rested (restingAt: the change count the window shows).
    int wake = -1;
    std::atomic<bool> resting{false};
    std::atomic<uint32_t> restingAt{0};
};
