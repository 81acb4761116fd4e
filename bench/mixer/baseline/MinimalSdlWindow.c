/* The window baseline: the least an SDL2 program does to show a window of the mixer's
 * size: open it, fill it with the panel colour and present it once, then wait to be ended
 * (SDL turns SIGTERM and SIGINT into SDL_QUIT).
 *
 *   bench_minimal_sdl_window <width> <height> [title]
 */
#include <SDL.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    int width = argc > 1 ? atoi(argv[1]) : 0;
    int height = argc > 2 ? atoi(argv[2]) : 0;
    const char* title = argc > 3 ? argv[3] : "Baseline";
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "usage: bench_minimal_sdl_window <width> <height> [title]\n");
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "bench_minimal_sdl_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window != NULL ? SDL_GetWindowSurface(window) : NULL;
    if (surface == NULL) {
        fprintf(stderr, "bench_minimal_sdl_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 216, 216, 216));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) == 1) {
        if (event.type == SDL_QUIT)
            break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            SDL_UpdateWindowSurface(window);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
