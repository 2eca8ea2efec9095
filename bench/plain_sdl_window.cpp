// The reference of the window's speed: a plain SDL program that waits for events. Each key
// changes its picture (black and white in turn), presented at once; Esc or closing ends it.
// With "spin" it also draws a new picture every frame (16 ms), as an animation does.
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 640, height = 480;
constexpr int spinMilliseconds = 16;

struct Picture {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(width) * height);
    uint32_t shade = 0;
};

void present(Picture& picture) {
    const uint32_t colour = (picture.shade & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = colour ^ (uint32_t(i + picture.shade) & 0x3F);
    SDL_UpdateTexture(picture.texture, nullptr, picture.pixels.data(), width * int(sizeof(uint32_t)));
    SDL_RenderCopy(picture.renderer, picture.texture, nullptr, nullptr);
    SDL_RenderPresent(picture.renderer);
}

}  // namespace

int main(int argc, char** argv) {
    const bool spin = argc > 1 && std::strcmp(argv[1], "spin") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "plain_sdl_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    Picture picture;
    picture.renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    picture.texture = picture.renderer != nullptr ? SDL_CreateTexture(picture.renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                      SDL_TEXTUREACCESS_STREAMING, width, height)
                                                  : nullptr;
    if (picture.texture == nullptr) {
        std::fprintf(stderr, "plain_sdl_window: %s\n", SDL_GetError());
        return 1;
    }
    present(picture);
    for (;;) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, spin ? spinMilliseconds : -1)) {
            ++picture.shade;
            present(picture);
            continue;
        }
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) break;
        if (event.type == SDL_KEYDOWN) ++picture.shade;
        if (event.type == SDL_KEYDOWN || event.type == SDL_WINDOWEVENT) present(picture);
    }
    return 0;
}
