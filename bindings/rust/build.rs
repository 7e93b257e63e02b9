// Links libgmem: from the directories that `pkg-config --libs-only-L gmem`
// names when pkg-config knows gmem (an install under a prefix of its own),
// else from the linker's own search (libgmem-dev under /usr, or
// libgmem.dll.a on the Windows GNU targets).
use std::process::Command;

fn main() {
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_PATH");
    println!("cargo:rerun-if-env-changed=PKG_CONFIG_LIBDIR");
    let found = Command::new("pkg-config")
        .args(["--libs-only-L", "gmem"])
        .output();
    if let Ok(output) = found {
        if output.status.success() {
            for flag in String::from_utf8_lossy(&output.stdout).split_whitespace() {
                if let Some(directory) = flag.strip_prefix("-L") {
                    println!("cargo:rustc-link-search=native={directory}");
                }
            }
        }
    }
    println!("cargo:rustc-link-lib=dylib=gmem");
}
