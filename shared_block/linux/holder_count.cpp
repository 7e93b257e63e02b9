// The holder count.
//
// What it guarantees, however the processes interleave or end:
//   G1. A loader that finds no live holder gets a fresh block of zero
//       bytes: nothing of a dead holder's block survives.
//   G2. A loader that joins a live holder sees that holder's bytes, never
//       a block half made.
//   G3. The holder that leaves last, cleanly, removes the name; one that is
//       killed leaves it to the next loader, which resets it (G1). Leaving
//       never waits.
//
// The holder byte's locks, and what each means:
//   shared     held by every holder of a finished block, for as long as it
//              holds it;
//   exclusive  held by the one process that is making the block (it found
//              no live holder) or removing the name (it left last).
//
// Rules every process keeps:
//   R1. A shared lock is taken only (a) by a maker converting its own
//       exclusive lock once the block is whole, (b) by a loader that has
//       just seen another description's shared lock, or (c) by a holder
//       preparing a fork, beside its own. A lock of (b) may outlive the
//       holder it was seen for: that holder can leave, and a maker come
//       and die half-way, before the loader's lock is set. So it stands
//       for a holder of a finished block only once the loader's look has
//       found the object whole; until then the loader holds it for its
//       look and one try to convert it, nothing longer.
//   R2. The bytes are reset, and the name is removed, only under an
//       exclusive lock, which is had only while no other description holds
//       any lock on the byte.
//   R3. After taking a lock a process looks at the object (fstat) before it
//       uses it: it must still be named (st_nlink > 0), by this name alone
//       (st_nlink < 2: a hard link makes someone's file look like a
//       leftover block, and resetting it would empty that file), and be a
//       regular file of this user open to no one else.
//   R4. A leaver removes the name only when, looked up again, it still
//       leads to the leaver's own object (same device and inode), or the
//       look itself fails (no sign either way): one that has changed its
//       root or mount namespace since it attached finds another /dev/shm's
//       block there, or none. (A maker removes the name it opened a moment
//       before, only when it fails.)
//   R5. A process holds a lock on the holder byte only while it attaches,
//       holds the view, or leaves, each in the one thread that does it: a
//       fork child made while another thread attaches or leaves closes
//       what it inherited of that (fork_handler.cpp), so no lock stands
//       for a process without a view.
//
// Attach: ask which lock another description holds (F_OFD_GETLK).
//   none       take the byte exclusively (if someone came in between, ask
//              again). Holders keep shared locks (R1), so no live holder
//              exists: whatever the object holds belongs to no one. Make it
//              1000 zero bytes, then convert to a shared lock.
//   shared     take a shared lock (if an exclusive one came in between, ask
//              again). The lock seen was a holder's, on a finished block
//              (R1), so this process joins that holder's block: the join
//              counts from the look, when that holder held it, and holds
//              even if the holder leaves or is killed right after. A reset
//              cannot come while any shared lock stands (R2), so the block
//              is never half made, but it may be short: between the query
//              and our lock the holder left and a maker emptied the object
//              and died (R1b). Then convert to the exclusive lock: that
//              succeeds exactly when no other description holds a lock, so
//              no live holder exists (R2) and this process is the maker,
//              with its look still good (nothing can reset or unlink while
//              its shared lock stands). Should another's lock stand, drop
//              ours (that one may be a loader in the same place, and must
//              be able to convert), pause and ask again, as a waiter does:
//              only a short object that someone keeps locked to the
//              deadline is refused, by the view, as held short by a live
//              holder. Converting, rather than dropping and asking again
//              first, lets the first of several such loaders win at once.
//   exclusive  someone is making the block or removing the name: pause and
//              ask again, until the deadline. At each pause look at the
//              object: a removed name means opening it again, so a leaver
//              stopped between its unlink and its unlock holds no one up.
// In each case, a name found removed after locking (R3) means: drop it,
// open the name again and start over. Checking the owner at the first look
// refuses another user's object before any wait.
//
// Detach (the view already gone): a holder that made the block first tries
// to convert its shared lock to the exclusive one in one call (a joiner
// most often leaves beside the holder it joined, and skips the try that
// would only meet its lock). That works exactly when no other
// description holds a lock: this holder is the only one, and it removes
// the name (R4: if it still leads here) and closes, which drops the lock.
// Its share stood without a break until the conversion, so the count it
// kept was never given up on the way: no one could take the exclusive
// lock in between (R2), and a loader that saw our share meets our
// exclusive lock or, after our close, the name removed (R3). For the same
// reason it looks the name up (R4) just before converting: while its
// share stands, no process can remove the name from its object (R2), and
// a name that led elsewhere (another root or mount namespace) does not
// come back to it; so the look tells what a look under the exclusive lock
// would, and that lock is held only for the unlink. A conversion
// that meets another's lock keeps ours shared; then, as for a joiner,
// the leave takes two steps: drop the shared lock, then try the
// exclusive one. Of holders leaving at once, each either still meets
// another's lock (whose owner will look after it drops its own) or takes
// the exclusive lock: the last to drop its share always finds itself
// alone, removes the name (R4), and closes. A loader that saw our shared lock and took its own too late
// finds the name removed (R3) and starts over; one that took it before our
// conversion or our try keeps the block.
// Only the process that attached detaches so, and only through a
// descriptor that still is the object (native_platform.cpp): a child
// made without the fork handler holds the attacher's description, and a
// number the program closed may name a file of its own by now.
//
// However a process ends, its locks go with it (a fork child's view of its
// parent's description aside; see fork_handler.cpp). A killed maker leaves
// no lock, and the next loader makes the block again; a killed last holder
// leaves the name and its bytes, which the next loader, meeting no lock,
// resets.
#include "holder_count.h"

#include "block_layout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ofd_lock.h"
#include "refusal.h"
#include "runtime/text_writer.h"
#include "syscalls.h"
#include "unique_fd.h"

namespace gmem {
namespace {

// What the first look at a locked object found.
enum class Look { kUsable, kRemoved, kRefused };

// R3: the look after each lock. Someone else's object at the name is
// neither used nor waited for. Root
// opens other users' objects regardless of their mode, so the owner is
// checked here rather than left to shm_open.
Look LookAt(int fd, uid_t owner, const char* object_name, struct stat& st) {
    if (Sys().fstat(fd, &st) != 0) {
        RecordRefusal(object_name, "cannot be looked at", errno);
        return Look::kRefused;
    }
    const char* wrong = gmem_object_refusal(&st, owner);
    if (wrong != nullptr) {
        RecordRefusal(object_name, wrong, 0);
        return Look::kRefused;
    }
    return gmem_object_removed(&st) ? Look::kRemoved : Look::kUsable;
}

constexpr mode_t kObjectMode = S_IRUSR | S_IWUSR;

// Called with the holder byte locked exclusively (R2). The mode comes
// first: the umask applies to a new object's, and one without the user's
// read and write would refuse every later load (shm_open cannot create
// past the umask, so a maker killed before this call, under such a umask,
// leaves an object the user's loads cannot open until it is removed). A
// new object (size 0) holds nothing yet; any other is emptied first so no
// byte of a dead holder's block survives (G1). fallocate sets the size and
// reserves the space in one call: on a full tmpfs a plain ftruncate
// succeeds and the first write into the mapping would be a SIGBUS. Under a
// file-size limit below `size`, growing the file raises SIGXFSZ, which
// would end the loading process: refuse instead.
bool MakeZeroFilled(int fd, const struct stat& st, std::uint32_t size, const char* object_name) {
    if ((st.st_mode & 07777) != kObjectMode && Sys().fchmod(fd, kObjectMode) != 0) {
        RecordRefusal(object_name, "cannot be made the user's alone", errno);
        return false;
    }
    struct rlimit limit;
    if (Sys().getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        RecordRefusal(object_name, "cannot learn the file size limit", errno);
        return false;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size) {
        RecordRefusal(object_name, "would pass the file size limit", 0);
        return false;
    }
    if (st.st_size != 0 && Sys().ftruncate(fd, 0) != 0) {
        RecordRefusal(object_name, "cannot be emptied", errno);
        return false;
    }
    const int error = Sys().posix_fallocate(fd, 0, size);
    if (error != 0) {
        RecordRefusal(object_name, "has no room for the block", error);
        return false;
    }
    return true;
}

AttachedObject HeldObject(UniqueFd& fd, std::size_t size, const struct stat& st) {
    AttachedObject object;
    object.size = size;
    object.device = st.st_dev;
    object.inode = st.st_ino;
    object.process = Sys().getpid();
    object.fd = fd.Release();
    return object;
}

enum class Attempt { kHeld, kReopen, kRefused, kAskAgain };

Attempt AfterLook(Look look) { return look == Look::kRemoved ? Attempt::kReopen : Attempt::kRefused; }

// A wait that cannot read the clock ends at once.
Attempt RefuseWithoutClock(const char* object_name, const Deadline& deadline) {
    RecordRefusal(object_name, "cannot be waited for: no clock", deadline.ClockError());
    return Attempt::kRefused;
}

// Another description holds the byte exclusively: its owner is making the
// block or removing the name. Pause, unless the name is gone (R3: open it
// again) or the deadline has passed.
Attempt Wait(int fd, const char* object_name, uid_t owner, const Deadline& deadline, Backoff& backoff) {
    struct stat st;
    const Look look = LookAt(fd, owner, object_name, st);
    if (look != Look::kUsable) return AfterLook(look);
    if (backoff.Pause(deadline)) return Attempt::kAskAgain;
    if (deadline.ClockError() != 0) return RefuseWithoutClock(object_name, deadline);
    RecordRefusal(object_name, "is held by a process that does not finish making or removing it", 0);
    return Attempt::kRefused;
}

// Takes the holder byte as `type`; kAskAgain when someone came in between.
// On kHeld `st` is the first look at the locked object (R3). Every other
// return leaves `fd` to be closed, which drops the lock just taken: nothing
// else refers to the description yet.
Attempt LockAndLook(int fd, short type, const char* object_name, uid_t owner, struct stat& st) {
    const LockResult locked = TryHolderLock(fd, type);
    if (locked == LockResult::kContended) return Attempt::kAskAgain;
    if (locked == LockResult::kFailed) {
        RecordRefusal(object_name, "cannot be locked", errno);
        return Attempt::kRefused;
    }
    const Look look = LookAt(fd, owner, object_name, st);
    return look == Look::kUsable ? Attempt::kHeld : AfterLook(look);
}

// Makes the block under the exclusive lock this description holds (R2:
// alone, so no live holder exists) and converts it to a shared lock (R1a)
// to let others join it.
Attempt MakeAndShare(UniqueFd& fd, const struct stat& st, const char* object_name, std::uint32_t size,
                     AttachedObject& attached) {
    if (!MakeZeroFilled(fd.Get(), st, size, object_name)) {
        Sys().shm_unlink(object_name);  // ours alone, and half made
        return Attempt::kRefused;
    }
    if (TryHolderLock(fd.Get(), F_RDLCK) != LockResult::kTaken) {
        RecordRefusal(object_name, "cannot be shared once made", errno);
        Sys().shm_unlink(object_name);  // no one holds it or waits on a lock of ours
        return Attempt::kRefused;
    }
    attached = HeldObject(fd, size, st);
    attached.made = true;
    return Attempt::kHeld;
}

// Our shared lock stands on an object shorter than the block: the holder
// whose lock we saw has left, and a maker came and died before the object
// was whole (R1b's lock stood for a holder no longer there). Alone, we are
// the maker: the conversion to an exclusive lock succeeds exactly when no
// other description holds one (R2), and our look stands, for no reset nor
// unlink could come while our shared lock stood. Otherwise someone else's
// shared lock keeps the object short: drop ours, so that whoever it is may
// become the maker, pause and ask again, as a waiter does. At the deadline
// the short object is joined as it is, for the view to refuse (a live
// holder keeps it so).
Attempt JoinShort(UniqueFd& fd, const struct stat& st, const char* object_name, std::uint32_t size,
                  const Deadline& deadline, Backoff& backoff, AttachedObject& attached) {
    const LockResult alone = TryHolderLock(fd.Get(), F_WRLCK);
    if (alone == LockResult::kTaken) return MakeAndShare(fd, st, object_name, size, attached);
    if (alone == LockResult::kContended) {
        if (deadline.Passed()) {
            if (deadline.ClockError() != 0) return RefuseWithoutClock(object_name, deadline);
            attached = HeldObject(fd, static_cast<std::size_t>(st.st_size), st);
            return Attempt::kHeld;
        }
        if (UnlockAll(fd.Get())) {
            backoff.Pause(deadline);
            return Attempt::kAskAgain;
        }
    }
    RecordRefusal(object_name, "cannot be locked", errno);
    return Attempt::kRefused;
}

// Another description holds a shared lock: a holder's, on a finished
// block (R1b). Join it with a shared lock of our own: no reset can come
// while that stands (R2), so the bytes are the holder's (G2), unless the
// object is short of the block.
Attempt Join(UniqueFd& fd, const char* object_name, uid_t owner, std::uint32_t size, const Deadline& deadline,
             Backoff& backoff, AttachedObject& attached) {
    struct stat st;
    const Attempt attempt = LockAndLook(fd.Get(), F_RDLCK, object_name, owner, st);
    if (attempt != Attempt::kHeld) return attempt;
    if (st.st_size < static_cast<off_t>(size)) {
        return JoinShort(fd, st, object_name, size, deadline, backoff, attached);
    }
    attached = HeldObject(fd, static_cast<std::size_t>(st.st_size), st);
    return Attempt::kHeld;
}

// No other description holds a lock: no live holder exists. Under the
// exclusive lock (R2) make the block afresh (G1).
Attempt Make(UniqueFd& fd, const char* object_name, uid_t owner, std::uint32_t size,
             AttachedObject& attached) {
    struct stat st;
    const Attempt attempt = LockAndLook(fd.Get(), F_WRLCK, object_name, owner, st);
    if (attempt != Attempt::kHeld) return attempt;
    return MakeAndShare(fd, st, object_name, size, attached);
}

// One pass over the object `fd` names: asks which lock another
// description holds and waits, joins or makes accordingly, asking again
// whenever the answer changed in between. kReopen when the name was
// removed.
Attempt AttachOnce(UniqueFd& fd, const char* object_name, uid_t owner, std::uint32_t size,
                   const Deadline& deadline, AttachedObject& attached) {
    Backoff backoff;
    for (;;) {
        Attempt attempt;
        switch (LockHeldByOthers(fd.Get())) {
            case F_WRLCK:
                attempt = Wait(fd.Get(), object_name, owner, deadline, backoff);
                break;
            case F_RDLCK:
                attempt = Join(fd, object_name, owner, size, deadline, backoff, attached);
                break;
            case F_UNLCK:
                attempt = Make(fd, object_name, owner, size, attached);
                break;
            default:
                RecordRefusal(object_name, "cannot be locked", errno);
                return Attempt::kRefused;
        }
        if (attempt != Attempt::kAskAgain) return attempt;
    }
}

// Moves `fd` above the standard streams: a program started with one of
// them closed (`>&-`, as daemons and cron lines are) would otherwise write
// its ordinary output into the block. Only a number below 3 is moved, so
// the common open costs nothing more. `slot`, if any, is told the new
// number before the old one is closed. False on failure, in errno.
bool AboveStandardStreams(UniqueFd& fd, std::atomic<int>* slot) {
    if (fd.Get() > STDERR_FILENO) return true;
    const int moved = Sys().fcntl_dupfd(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return false;
    if (slot != nullptr) slot->store(moved);
    fd = UniqueFd(moved);
    return true;
}

// A maker killed between creating the object and setting its mode, under
// a umask that takes the user's read or write bit, leaves an object no load
// of the user can open. Such an object is given its mode back: a regular
// file of the user's, open to no group or other and named once, whose
// mode lacks the user's read or write (so no process of the user but root
// can have it open to hold it). It is opened with O_PATH, which needs no
// permission (shm_open adds O_NOFOLLOW: a link is looked at, not followed),
// and its mode set through /proc/self/fd, as fchmod refuses an O_PATH
// descriptor: what is changed is what was looked at. The attach then
// starts over with the locks, as for any object. False when it is no such
// object or a call fails (then the open's refusal stands).
bool GiveBackTheOwnersMode(const char* object_name, uid_t owner) {
    UniqueFd path(Sys().shm_open(object_name, O_PATH | O_CLOEXEC, 0));
    if (!path.Valid()) return false;
    struct stat st;
    if (Sys().fstat(path.Get(), &st) != 0 || gmem_object_refusal(&st, owner) != nullptr ||
        (st.st_mode & kObjectMode) == kObjectMode) {
        return false;
    }
    char through_proc[32];
    TextWriter(through_proc).Put("/proc/self/fd/").PutDecimal(path.Get());
    return Sys().fchmodat(AT_FDCWD, through_proc, kObjectMode, 0) == 0;
}

// Tells `slot` the descriptor an attach has open, and -1 again before
// the descriptor is closed: declared after the UniqueFd it names, it goes
// first. Kept, it leaves the slot naming the descriptor.
class Announced {
public:
    Announced(std::atomic<int>& slot, int fd) noexcept : slot_(slot) { slot_.store(fd); }
    ~Announced() {
        if (!kept_) slot_.store(-1);
    }
    Announced(const Announced&) = delete;
    Announced& operator=(const Announced&) = delete;
    void Keep() noexcept { kept_ = true; }

private:
    std::atomic<int>& slot_;
    bool kept_ = false;
};

}  // namespace

bool UserObjectName(const char* name, uid_t owner, char (&object_name)[kObjectNameCapacity]) noexcept {
    return gmem_object_name(object_name, sizeof object_name, name, owner) != 0;
}

AttachedObject AttachObject(const char* object_name, uid_t owner, std::uint32_t size,
                            std::atomic<int>& attaching_fd) noexcept {
    const Deadline deadline(kLockWaitMilliseconds);
    bool mode_given_back = false;
    for (;;) {
        // shm_open adds O_NOFOLLOW: a symbolic link at the name fails (ELOOP).
        UniqueFd fd(Sys().shm_open(object_name, O_RDWR | O_CREAT | O_CLOEXEC, kObjectMode));
        if (!fd.Valid()) {
            const int error = errno;
            if (error == EACCES && !mode_given_back && GiveBackTheOwnersMode(object_name, owner)) {
                mode_given_back = true;
                continue;
            }
            RecordRefusal(object_name, "cannot be opened", error);
            return AttachedObject();
        }
        Announced announced(attaching_fd, fd.Get());
        if (!AboveStandardStreams(fd, &attaching_fd)) {
            RecordRefusal(object_name, "cannot be given a descriptor above the standard streams", errno);
            return AttachedObject();
        }
        AttachedObject attached;
        const Attempt attempt = AttachOnce(fd, object_name, owner, size, deadline, attached);
        if (attempt == Attempt::kHeld) {
            announced.Keep();
            return attached;
        }
        if (attempt == Attempt::kRefused) return AttachedObject();
        // kReopen: the name was removed after our look (R3).
        if (deadline.Passed()) {
            RecordRefusal(object_name, "keeps being removed", 0);
            return AttachedObject();
        }
    }
}

bool IsStillTheObject(const AttachedObject& object) noexcept {
    struct stat st;
    return Sys().fstat(object.fd, &st) == 0 && st.st_dev == object.device && st.st_ino == object.inode;
}

namespace {

// Whether the name still leads to `object`, looked up by name (not
// followed, as shm_open would not follow it; nothing at the name is
// opened). It may not: someone removed it by hand (and a new block may
// stand there), or this holder has changed its root or mount namespace
// since it attached, and the name now leads to another /dev/shm's block,
// whose holders lock their own object, not ours. A failed look is no such
// sign, and says yes.
bool NameLeadsTo(const AttachedObject& object, const char* object_name) {
    struct stat st;
    if (Sys().shm_lstat(object_name, &st) != 0) return errno != ENOENT;
    return st.st_dev == object.device && st.st_ino == object.inode;
}

}  // namespace

// G3: the last to drop its share takes the exclusive lock and removes the
// name; never a wait, only tries.
void DetachObject(const AttachedObject& object, const char* object_name, bool view_still_mapped) noexcept {
    const int fd = object.fd;
    // Alone, the shared lock converts in one call. A joiner most often
    // leaves beside the holder it joined, where the conversion would only
    // meet its lock: it takes the two steps at once. The converting holder
    // looks up the name (R4) before it converts: its share stands until
    // then, so no one can remove the name (R2) in between, and the
    // exclusive lock, which holds up every loader, lasts only the unlink.
    bool looked = false;
    bool leads_here = false;
    LockResult alone = LockResult::kContended;
    if (object.made) {
        leads_here = NameLeadsTo(object, object_name);
        alone = TryHolderLock(fd, F_WRLCK);
        looked = true;
    }
    if (alone == LockResult::kContended) {
        // Should the unlock fail, the try below converts our own shared
        // lock, which works exactly when no one else holds one: the same
        // answer. Our share had a break: the name is looked up afresh.
        UnlockAll(fd);
        alone = TryHolderLock(fd, F_WRLCK);
        looked = false;
    }
    if (alone == LockResult::kTaken) {
        // R2: the name goes only under the exclusive lock, and R4 only
        // while it still leads to this object.
        if (looked ? leads_here : NameLeadsTo(object, object_name)) Sys().shm_unlink(object_name);
    }
    // Contended: others hold the block. Failed: there is no telling, and
    // removing the name now could take it from a block being made; it is
    // left for the next process that finds no holder, which resets it.
    //
    // Closing drops the lock: the view is gone, and fork children have
    // descriptions of their own (a fork child's view of this description
    // aside, which only lives while that child holds a lock of its own).
    if (view_still_mapped) UnlockAll(fd);
    Sys().close(fd);
}

int ReopenObject(const AttachedObject& object, const char* object_name) noexcept {
    UniqueFd again(Sys().shm_open(object_name, O_RDWR | O_CLOEXEC, 0));
    if (!again.Valid() || !AboveStandardStreams(again, nullptr)) return -1;
    struct stat theirs;
    if (Sys().fstat(again.Get(), &theirs) != 0) return -1;
    if (theirs.st_dev != object.device || theirs.st_ino != object.inode) return -1;
    // R1c: a shared lock beside our own, which keeps everyone else from an
    // exclusive one, so this cannot be contended. R3: the name still leads
    // to our object, looked at above.
    if (TryHolderLock(again.Get(), F_RDLCK) != LockResult::kTaken) return -1;
    return again.Release();
}

}  // namespace gmem
