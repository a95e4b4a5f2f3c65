// varnel-render-manual FILE: writes the renderer's manual page, from the table --help is made of.
// Run by the build; the package installs what it writes.

#include "tools/render/RenderHelp.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel-render-manual FILE\n");
        return 1;
    }
    const std::string page = tovin::render::RenderHelp::manualPage(TOVIN_RENDER_VERSION);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
