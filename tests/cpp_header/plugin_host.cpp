// Plants an object at the block's name that others may read, which the
// library refuses and leaves in place, then loads the plug-in
// (argv[1]) with dlopen and prints what its calls of gmem.hpp did.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string object = "/dev/shm/Gmem-" + std::to_string(geteuid());
    const int fd = open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || fchmod(fd, 0644) != 0 || ftruncate(fd, 1000) != 0) {
        std::cout << "could not plant " << object << "\n";
        return 1;
    }
    close(fd);
    void* plugin = dlopen(argv[1], RTLD_NOW);
    int status = 1;
    if (plugin == nullptr) {
        std::cout << "dlopen: " << dlerror() << "\n";
    } else {
        for (const char* name : {"TryBlock", "TryView"}) {
            auto call = reinterpret_cast<const char* (*)()>(dlsym(plugin, name));
            std::cout << (call != nullptr ? call() : name) << "\n";
        }
        dlclose(plugin);
        status = 0;
    }
    unlink(object.c_str());
    return status;
}
