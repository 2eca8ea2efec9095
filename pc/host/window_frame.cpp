#include "pc/host/window_frame.h"

#include <algorithm>

#include "pc/host/window_geometry.h"
#include "pc/core/palette.h"

namespace {

uint32_t colourOf(uint8_t pixel, bool twoColour) {
    const uint8_t colour = pixel & 0x0F;
    if (twoColour) return colour < 2 ? 0xFF000000u : 0xFFFFFFFFu;
    const Rgb rgb = standardPalette[colour];
    return 0xFF000000u | uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | uint32_t(rgb.b);
}

// A streaming texture as wide as the mode and as tall as the screen rectangle; null when SDL has none.
SDL_Texture* textureFor(WindowScreen& screen, int width, int height) {
    if (screen.texture != nullptr && screen.textureWidth == width && screen.textureHeight == height)
        return screen.texture;
    if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                       height);
    if (screen.texture != nullptr) SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
    screen.textureWidth = width;
    screen.textureHeight = height;
    return screen.texture;
}

// The frame's colours, each row of the screen rectangle a mode row (modeRowAt), so rows
// stretched by a fraction are spread evenly; a row that repeats the one above is copied.
void convertRows(const Frame& frame, int height, std::vector<uint32_t>& colours) {
    uint32_t palette[16];
    for (uint8_t colour = 0; colour < 16; ++colour) palette[colour] = colourOf(colour, frame.twoColour);
    const size_t rowLength = size_t(frame.width);
    colours.resize(rowLength * size_t(height));
    int converted = -1;  // the mode row the previous screen row showed
    for (int row = 0; row < height; ++row) {
        const int modeRow = modeRowAt(row, height, frame.height);
        uint32_t* out = colours.data() + size_t(row) * rowLength;
        if (modeRow == converted) {
            std::copy(out - rowLength, out, out);
            continue;
        }
        const uint8_t* in = frame.pixels.data() + size_t(modeRow) * rowLength;
        for (size_t x = 0; x < rowLength; ++x) out[x] = palette[in[x] & 0x0F];
        converted = modeRow;
    }
}

}  // namespace

// Another program may write display memory meanwhile; like a monitor's beam, the window then
// shows a picture half old and half new, and the next frame mends it.
void readFrame(const DisplayMemory& display, Frame& frame) {
    frame.mode = displayMode(display);
    frame.width = std::clamp(displayWidth(display), 0, displayMaxWidth);
    frame.height = std::clamp(displayHeight(display), 0, displayMaxHeight);
    frame.twoColour = displayTwoColour(display);
    if (display.pixels == nullptr) frame.width = frame.height = 0;
    frame.pixels.assign(display.pixels, display.pixels + size_t(frame.width) * size_t(frame.height));
}

bool sameFrame(const Frame& a, const Frame& b) {
    return a.mode == b.mode && a.width == b.width && a.height == b.height && a.twoColour == b.twoColour &&
           a.pixels == b.pixels;
}

WindowRect shownRect(const WindowScreen& screen, int areaWidth, int areaHeight) {
    const int modeWidth = screen.shown.width > 0 ? screen.shown.width : 640;
    return screen.integerScale ? integerScreenRect(areaWidth, areaHeight, modeWidth) : screenRect(areaWidth, areaHeight);
}

// The picture at the height of the screen rectangle; the width is left to the renderer.
void presentFrame(WindowScreen& screen) {
    const Frame& frame = screen.shown;
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(screen.renderer, &outputWidth, &outputHeight);
    const WindowRect rect = shownRect(screen, outputWidth, outputHeight);
    if (frame.width > 0 && frame.height > 0 && rect.height > 0) {
        if (SDL_Texture* texture = textureFor(screen, frame.width, rect.height); texture != nullptr) {
            convertRows(frame, rect.height, screen.colours);
            SDL_UpdateTexture(texture, nullptr, screen.colours.data(), frame.width * int(sizeof(uint32_t)));
            const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
            SDL_RenderCopy(screen.renderer, texture, nullptr, &target);
        }
    }
    SDL_RenderPresent(screen.renderer);
}
