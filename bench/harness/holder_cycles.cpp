/*
 * Runs one attach, first write and release per call, through a loaded library, the bare POSIX
 * calls or Boost.Interprocess, and returns false when a checked step fails. Sole cycles create the
 * object and remove its name each time. Join cycles only open an existing object, so
 * MakeBareObject has to run before them.
 */
#include "holder_cycles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <gmem.h>

namespace gmem::bench {
namespace {

namespace bip = boost::interprocess;

// Writing through a volatile pointer keeps the store, and so the page
// fault it costs, in the measured work.
void FirstWrite(void* block) { *static_cast<volatile unsigned char*>(block) = 1; }

bool MapAndWrite(int fd) {
    void* view = mmap(nullptr, GMEM_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return false;
    FirstWrite(view);
    munmap(view, GMEM_BLOCK_SIZE);
    return true;
}

}  // namespace

bool LibraryCycle(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    const auto get_block = reinterpret_cast<GetBlockFunction>(dlsym(library, "GetBlock"));
    void* block = get_block != nullptr ? get_block() : nullptr;
    if (block != nullptr) FirstWrite(block);
    dlclose(library);
    return block != nullptr;
}

bool BareSoleCycle(const char* name) {
    const int fd = shm_open(name, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // A new object has size zero, and writing to a mapped page beyond its end raises SIGBUS, so
    // mapping is tried only once the size is set.
    const bool ok = ftruncate(fd, GMEM_BLOCK_SIZE) == 0 && MapAndWrite(fd);
    close(fd);
    // Reached on failure too, so a cycle that could not size or map the object leaves no name
    // behind.
    shm_unlink(name);
    return ok;
}

bool BareJoinCycle(const char* name) {
    const int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) return false;
    const bool ok = MapAndWrite(fd);
    close(fd);
    return ok;
}

bool BoostSoleCycle(const char* name) {
    try {
        {
            bip::shared_memory_object object(bip::open_or_create, name, bip::read_write);
            object.truncate(GMEM_BLOCK_SIZE);
            bip::mapped_region region(object, bip::read_write);
            FirstWrite(region.get_address());
        }
        // The inner scope has ended, so the region is unmapped and the object closed before the
        // name is removed, the same order as in BareSoleCycle.
        return bip::shared_memory_object::remove(name);
    } catch (const bip::interprocess_exception&) {
        return false;
    }
}

bool BoostJoinCycle(const char* name) {
    try {
        bip::shared_memory_object object(bip::open_only, name, bip::read_write);
        bip::mapped_region region(object, bip::read_write);
        FirstWrite(region.get_address());
        return true;
    } catch (const bip::interprocess_exception&) {
        return false;
    }
}

bool MakeBareObject(const char* name) {
    const int fd = shm_open(name, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, GMEM_BLOCK_SIZE) == 0;
    // Closing the descriptor does not destroy the object; it lives under its name until
    // RemoveBareObject unlinks it.
    close(fd);
    return ok;
}

void RemoveBareObject(const char* name) { shm_unlink(name); }

}  // namespace gmem::bench
