// varnel-inspect BUNDLE: loads a VST 3 module through the project's host and prints what its
// factory says about itself and each of its classes. Exit status 0 when the module loaded and
// every query answered, 1 otherwise, 2 for a usage error.

#include "tools/host/PluginModule.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstdio>
#include <string>

namespace {

// The index is the factory's own class number, matching the one in describeFactory()'s messages.
// For a factory without IPluginFactory2, the lines from sub-categories on are blank and the flags
// 0, because version 1 records lack them.
void printClass(std::size_t index, const tovin::host::ClassDescription& info) {
    std::printf("  [%zu] %s\n", index, info.name.c_str());
    std::printf("    class ID:       %s\n", tovin::host::formatClassId(info.cid).c_str());
    std::printf("    category:       %s\n", info.category.c_str());
    // kManyInstances is a very large number, so it gets a label; other values print alone.
    std::printf("    cardinality:    %d%s\n", static_cast<int>(info.cardinality),
                info.cardinality == Steinberg::PClassInfo::kManyInstances ? " (many instances)" : "");
    std::printf("    sub-categories: %s\n", info.subCategories.c_str());
    std::printf("    vendor:         %s\n", info.vendor.c_str());
    std::printf("    version:        %s\n", info.version.c_str());
    std::printf("    SDK version:    %s\n", info.sdkVersion.c_str());
    std::printf("    class flags:    %u\n", static_cast<unsigned>(info.classFlags));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel-inspect BUNDLE\n");
        return 2;
    }
    std::string error;
    // The module must stay loaded while its factory is queried. The factory pointer is borrowed
    // from it and is not released here.
    const auto module = tovin::host::PluginModule::load(argv[1], error);
    if (!module) {
        std::fprintf(stderr, "varnel-inspect: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    tovin::host::FactoryDescription factory;
    // All queries finish before the first line goes to standard output, so a failed run leaves
    // only a message on standard error.
    if (!tovin::host::describeFactory(module->factory(), factory, error)) {
        std::fprintf(stderr, "varnel-inspect: %s\n", error.c_str());
        return 1;
    }
    std::printf("Module %s\n", module->platform().binaryPath().c_str());
    std::printf("Factory\n");
    std::printf("  vendor: %s\n", factory.vendor.c_str());
    std::printf("  url:    %s\n", factory.url.c_str());
    std::printf("  e-mail: %s\n", factory.email.c_str());
    std::printf("  flags:  0x%X%s\n", static_cast<unsigned>(factory.flags),
                (factory.flags & Steinberg::PFactoryInfo::kUnicode) ? " (unicode)" : "");
    // IPluginFactory is listed unconditionally, since load() fails without a factory.
    std::printf("  interfaces: IPluginFactory%s%s\n", factory.hasFactory2 ? ", IPluginFactory2" : "",
                factory.hasFactory3 ? ", IPluginFactory3" : "");
    std::printf("Classes: %zu\n", factory.classes.size());
    // Prints classes, not unicodeClasses, though a failed Unicode query has already ended the run
    // above.
    for (std::size_t i = 0; i < factory.classes.size(); ++i) printClass(i, factory.classes[i]);
    return 0;
}
