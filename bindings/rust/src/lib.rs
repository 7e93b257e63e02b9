//! The block of memory that gmem shares: 1000 bytes seen by every process
//! of one user (on Windows, of one login session) that has the library
//! loaded. The first process gets zeros; the block disappears when the
//! last one ends.
//!
//! A program that uses this crate links the library, so it holds the block
//! from its start to its end. [`block`] gives this process's view:
//!
//! ```no_run
//! use std::sync::atomic::Ordering::Relaxed;
//!
//! let block = gmem::block();
//! if block[0].load(Relaxed) == 0 {
//!     block[0].store(1, Relaxed);
//! }
//! ```
//!
//! Other processes write the bytes whenever they like, so each byte is an
//! [`AtomicU8`]: a load sees some byte that one of them stored, never
//! undefined behaviour. Nothing more is promised. A value of several bytes
//! can be read half old, half new, and the library offers no locking:
//! the programs that share the block agree on its layout and on how they
//! take turns (a flag byte stored with `Release` after the data and loaded
//! with `Acquire` before it, say). Never store a pointer in the block:
//! each process sees it at an address of its own.

use std::ffi::c_void;
use std::sync::atomic::AtomicU8;

/// Size of the block in bytes.
pub const BLOCK_SIZE: usize = 1000;

/// The shared bytes.
pub type Block = [AtomicU8; BLOCK_SIZE];

extern "C" {
    fn GetBlock() -> *mut c_void;
}

/// This process's view of the block: the same one at every call.
///
/// # Panics
///
/// If the library could not set the block up. A program linked with the
/// library never gets that far (the library ends it before `main`, with
/// its report on standard error), so this does not happen in practice.
#[must_use]
pub fn block() -> &'static Block {
    // SAFETY: GetBlock takes nothing and may be called at any time, from
    // any thread. It returns either null (refused by `expect`) or the start
    // of BLOCK_SIZE bytes mapped for reading and writing, at one address
    // for as long as the library stays loaded; this crate links the
    // library, so that is until the process ends: the view is 'static.
    // AtomicU8 has the size and alignment of u8, so the bytes are a Block.
    // A shared reference to atomics lets the bytes change under it, by
    // other threads and by other processes, whose stores the compiler
    // cannot see (AtomicU8 is lock-free wherever the library builds, so
    // its operations are single instructions on the memory itself, as
    // good across processes as across threads). Handing out the same
    // shared view again and again is therefore sound, where a
    // `&'static mut [u8; BLOCK_SIZE]` would not be.
    let view = unsafe { (GetBlock() as *const Block).as_ref() };
    view.expect("gmem: the block could not be set up")
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::process::Command;
    use std::sync::atomic::Ordering::Relaxed;

    // Set in the child that another_process_shares_the_bytes starts: the
    // test binary again, joining the block while the parent holds it.
    const CHILD: &str = "GMEM_RUST_TEST_CHILD";

    #[test]
    fn the_view_is_the_same_at_every_call() {
        assert!(std::ptr::eq(block(), block()));
        assert_eq!(std::mem::size_of_val(block()), BLOCK_SIZE);
    }

    // Another process sees what this one stored, and this one sees what
    // the other stored, at both ends of the block. The test writes the
    // block, so it runs only on a new one (under scripts/private-shm.sh,
    // say), never beside programs that use theirs.
    #[test]
    fn another_process_shares_the_bytes() {
        let block = block();
        let last = BLOCK_SIZE - 1;
        if std::env::var_os(CHILD).is_some() {
            assert_eq!(
                (block[0].load(Relaxed), block[last].load(Relaxed)),
                (0x11, 0x22)
            );
            block[0].store(0x33, Relaxed);
            block[last].store(0x44, Relaxed);
            return;
        }
        assert!(
            block.iter().all(|byte| byte.load(Relaxed) == 0),
            "the block is in use"
        );
        block[0].store(0x11, Relaxed);
        block[last].store(0x22, Relaxed);
        let status = Command::new(std::env::current_exe().unwrap())
            .args(["--exact", "tests::another_process_shares_the_bytes"])
            .env(CHILD, "1")
            .status()
            .unwrap();
        assert!(status.success(), "the child: {status}");
        assert_eq!(
            (block[0].load(Relaxed), block[last].load(Relaxed)),
            (0x33, 0x44)
        );
    }
}
