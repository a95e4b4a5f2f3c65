// The Linux background task: one detached thread per job. There is no module reference to hand back
// when a thread ends, so the module is pinned instead: the first check marks the shared object as never
// to be unloaded for the rest of the process. A job's thread may then outlive the host's last dlclose,
// its own final instructions included, without running on unmapped code.

#include "update/SessionTask.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace tovin::updates::sessionTask {
namespace {

std::atomic<bool> pinned{false};
char pinToken; // what acquireModule hands out: the pin itself needs no per-job handle

// The first object dl_iterate_phdr reports is the main program, which is never unloaded.
bool inMainProgram(const void* address) {
    struct Search {
        std::uintptr_t address;
        bool first = true;
        bool found = false;
    } search{reinterpret_cast<std::uintptr_t>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* search = static_cast<Search*>(data);
            if (!search->first) return 1;
            search->first = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD) continue;
                std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
                if (search->address >= start && search->address < start + header.p_memsz) search->found = true;
            }
            return 1;
        },
        &search);
    return search.found;
}

bool pinModule() {
    const void* address = reinterpret_cast<const void*>(&pinModule);
    if (inMainProgram(address)) return true;
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return false;
    // The handle is deliberately never closed; RTLD_NODELETE keeps the object mapped even past the
    // host's own dlclose calls.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

} // namespace

void* acquireModule() noexcept {
    if (!pinned.load(std::memory_order_acquire)) {
        if (!pinModule()) return nullptr;
        pinned.store(true, std::memory_order_release);
    }
    return &pinToken;
}

void releaseModule(void*) noexcept {} // the pin lasts for the process

bool submit(std::shared_ptr<UpdateJob>* reference) noexcept {
    try {
        std::thread([reference] { run(reference, nullptr, nullptr); }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tovin::updates::sessionTask
