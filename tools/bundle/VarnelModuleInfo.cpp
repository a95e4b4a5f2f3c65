// varnel-moduleinfo --version X.Y.Z BUNDLE: loads a VST 3 bundle through the project's host, asks its
// factory, and writes BUNDLE/Contents/Resources/moduleinfo.json. Exit status 0 when written, 1 when
// the module or its factory failed, 2 for a usage error.

#include "tools/bundle/ModuleInfo.h"

#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 4 || std::string_view(argv[1]) != "--version") {
        std::fprintf(stderr, "usage: varnel-moduleinfo --version X.Y.Z BUNDLE\n");
        return 2;
    }
    const std::string version = argv[2];
    const std::filesystem::path bundle = argv[3];
    std::string error;
    const auto module = tovin::host::PluginModule::load(bundle.string(), error);
    if (!module) {
        std::fprintf(stderr, "varnel-moduleinfo: %s: %s\n", bundle.string().c_str(), error.c_str());
        return 1;
    }
    tovin::host::FactoryDescription factory;
    if (!tovin::host::describeFactory(module->factory(), factory, error)) {
        std::fprintf(stderr, "varnel-moduleinfo: %s\n", error.c_str());
        return 1;
    }
    // A bundle folder is named after its module: "Tovin Varnel.vst3".
    const std::string name = bundle.filename().empty() ? bundle.parent_path().stem().string() : bundle.stem().string();
    const std::string text = tovin::bundle::moduleInfoJson(factory, name, version, bundle);

    // Written beside its place and renamed, so a host never reads half a file.
    const std::filesystem::path folder = bundle / "Contents" / "Resources";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::filesystem::path target = folder / "moduleinfo.json";
    const std::filesystem::path partial = folder / "moduleinfo.json.partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "varnel-moduleinfo: %s: cannot be written\n", partial.string().c_str());
            return 1;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(partial, target, renamed);
    if (renamed) {
        std::fprintf(stderr, "varnel-moduleinfo: %s: %s\n", target.string().c_str(), renamed.message().c_str());
        return 1;
    }
    return 0;
}
