/* The holder count (holder_count.cpp, ofd_lock.cpp, fork_handler.cpp,
 * block_platform_linux.cpp) as a Promela model, for SPIN to check over
 * every interleaving of its processes and every point at which one of them
 * is killed.
 *
 * Each step is one system call of the library's, taken whole (d_step), and
 * carries its name: shm_open, getlk (F_OFD_GETLK), lock_shared,
 * lock_exclusive, downgrade and unlock (F_OFD_SETLK on the holder byte),
 * fstat, ftruncate, fallocate (posix_fallocate), mmap, munmap, sleep (the
 * wait's nanosleep), shm_lstat (the name looked up again), shm_unlink and
 * close. The calls the protocol does not
 * turn on are left out: the clock, getrlimit, fchmod, getpid, geteuid, the
 * move of a descriptor above the standard streams (fcntl F_DUPFD_CLOEXEC,
 * for a number below 3 only), the mode given back to a maker's leftover
 * (fchmodat) and the attacher's mark of a process 1 (an anonymous mmap,
 * madvise).
 *
 * What is modelled of the system:
 *   - objects: made by shm_open at a free name, kept by their name and by
 *     every description of them, so an object outlives its name while a
 *     descriptor or a mapping refers to it;
 *   - open file descriptions: a lock of their own on the holder byte, a
 *     description's own lock never in its own way, and a count of the
 *     descriptors and mappings that refer to it; the lock goes with the
 *     last of them, so a kill drops it unless a fork child still maps it;
 *   - an object's size (0 or the block's) and which block it holds: every
 *     fallocate makes a block of zeros of its own number.
 *
 * Processes: NL loaders, each loading and unloading ROUNDS times (loader 0
 * ROUNDS0 times, if given); a killer
 * that kills up to KILLS of them, each at any step; with FORK, loader 0
 * may fork once while it holds the block, through the fork handler
 * (FORK == 1) or without it (FORK == 2), and the child is one more process
 * that can be killed. With FORK == 3 another thread of loader 0 forks
 * through the handler at any step of its attach, hold or leave: the
 * handler reads loader 0's phase (linux_block.h), stored after the mmap
 * and before the munmap, and the child keeps, closes or leaves what it
 * inherited by that phase (fork_handler.cpp). Each wait may give up at the
 * deadline or ask again.
 *
 * Properties, checked in every state (the monitor) or at the step named:
 *   no split   two live holders never hold different objects or blocks,
 *              and a holder's block is never reset under it (monitor);
 *   G1         a maker resets only while no live holder exists (ftruncate,
 *              fallocate);
 *   G2         a joiner maps only a whole block: the one whose holder's
 *              lock it saw, one made since its load began, a live
 *              holder's, or zeros no one has used (decided at its
 *              lock_shared, asserted before its mmap);
 *   G3         with no kill, once every process is done the name is gone
 *              (monitor);
 *   refusal    the view refuses a short object only at the deadline or
 *              beside a live holder (at the refusal);
 *   R1c        the fork handler's shared lock is never contended while
 *              its process holds (its lock_shared);
 *   R5         (FORK == 3) a lock stands for a process that attaches,
 *              holds or leaves: a joiner that saw only a lock standing
 *              for no one (a child's inherited copy) is owed a fresh
 *              block by G2, and a wait gives up only on a lock that
 *              stands for someone (at the refusal).
 * A holder counts from its downgrade, or its look after lock_shared, to
 * its unlock.
 *
 * Variants, selected with -D, each of which must fail a property:
 *   UNMENDED           the joiner maps whatever it finds under its shared
 *                      lock;
 *   MUTANT_NO_LOOK     no look (fstat) after a lock;
 *   MUTANT_UNSEEN      a loader that saw no lock takes a shared one;
 *   MUTANT_NO_TRY      a leaver removes the name without its exclusive try;
 *   MUTANT_CHILD_KEEPS (FORK == 3) a child made while loader 0 attaches or
 *                      leaves keeps what it inherited of that.
 * With FORK == 3, PHASE_WITH_VIEW stores the phase in the same step as the
 * mmap and the munmap. Without it, a fork just after the mmap or just
 * before the munmap gives a child the view while the phase says it holds
 * nothing: the view keeps loader 0's description, and its lock, for no one
 * once loader 0 is killed, and the search finds the refusal that follows.
 * The library's fork child unmaps any view of the object it finds in those
 * phases (fork_handler.cpp), which leaves it as PHASE_WITH_VIEW has it:
 * the configuration checked as the library's.
 *
 * PATHS=n plays scene n (at the end) under spin's simulation, a fixed
 * order of the processes, and prints the subject's steps ("step NAME");
 * tests/linux compares them with the calls the library makes in the same
 * scene.
 */

#ifndef NL
#define NL 3
#endif
#ifndef ROUNDS
#define ROUNDS 1
#endif
#ifndef ROUNDS0
#define ROUNDS0 ROUNDS
#endif
#ifndef KILLS
#define KILLS 1
#endif
#ifndef FORK
#define FORK 0
#endif

#if FORK
#define NP (NL + 1)     /* the child is process NL */
#else
#define NP NL
#endif
#define CHILD NL

#define NOBJ 4
/* One description for each loader's round, and the handler's child's. */
#if FORK == 3
/* ...and a spare, for a round's opening again while a child keeps the
 * description it opened first */
#define NDESC (ROUNDS0 + (NL - 1) * ROUNDS + 2)
#define SPARE_DESC (NDESC - 1)
#define CHILD_DESC (NDESC - 2)
#else
#define NDESC (ROUNDS0 + (NL - 1) * ROUNDS + 1)
#define CHILD_DESC (NDESC - 1)
#endif
#define MAXGEN 8
#define NONE 255

/* Locks on the holder byte. */
#define U 0
#define S 1
#define X 2

#define FULL 1          /* an object's size: 0, or the block's */

mtype = { shm_open, getlk, lock_shared, lock_exclusive, downgrade, unlock, fstat, ftruncate,
          fallocate, mmap, munmap, sleep, shm_unlink, shm_lstat, close };

/* The name, and the objects (a free one all zeros). */
byte name = NONE;
bool linked[NOBJ];
bit osize[NOBJ];
byte ogen[NOBJ];        /* the block the object holds: 0 none */
byte gens = 0;          /* blocks made so far */
bool used[MAXGEN];      /* a holder has mapped it */

/* Open file descriptions. */
byte dobj[NDESC];
byte dlock[NDESC];
byte dref[NDESC];

/* Processes. */
byte holds[NP];         /* the block a live holder holds: 0 none */
byte hobj[NP];
bool killreq[NP];
bool done[NP];
byte kills = 0;

#if FORK == 3
/* Loader 0's phase (linux_block.h), stored after what it tells, and what
 * the fork handler reads of its record. */
#define PH_NONE 0
#define PH_ATT 1
#define PH_HOLD 2
#define PH_LEFT 3
byte phase0 = PH_NONE;
byte recobj = NONE;     /* the object of loader 0's record */
bool shares = false;    /* shares_description */
byte p0;                /* loader 0's pid, for the handler's reads */
bool parent_killed = false;
byte pcfd = NONE;       /* Prepare's description: the parent's descriptor */
/* What the child has: its own description, a copy of the parent's
 * descriptor, the view, and how it leaves. */
byte cfd = NONE, cfx = NONE, cmap = NONE;
byte cmode = 0;
#define C_LEAVES 1      /* a holder with a description of its own */
#define C_CLOSES 2      /* closes only, or holds nothing and exits */
bool cmade = false;
/* References a child keeps without attaching, holding or leaving: a lock
 * of a description referred to by these alone stands for no one. */
byte forlorn[NDESC];
#define FOR_NO_ONE(e) (forlorn[e] != 0 && forlorn[e] == dref[e])
/* The fork handler's description stood beside a leave, or parent and
 * child share one: the name may be left, as after a kill. */
bool name_may_stay = false;
bool forker_done = false;
#else
#define FOR_NO_ONE(e) false
#endif

/* ---- Properties. ---- */

#define ISHOLDER(p) (holds[p] != 0)
#define SPLIT(p, q) (ISHOLDER(p) && ISHOLDER(q) && (holds[p] != holds[q] || hobj[p] != hobj[q]))
#define RESET(p) (ISHOLDER(p) && (ogen[hobj[p]] != holds[p] || osize[hobj[p]] != FULL))
#if NP == 4
#define NO_SPLIT (!SPLIT(0,1) && !SPLIT(0,2) && !SPLIT(1,2) && !SPLIT(0,3) && !SPLIT(1,3) && !SPLIT(2,3) \
                  && !RESET(0) && !RESET(1) && !RESET(2) && !RESET(3))
#define NO_HOLDER (!ISHOLDER(0) && !ISHOLDER(1) && !ISHOLDER(2) && !ISHOLDER(3))
#define ALL_DONE (done[0] && done[1] && done[2] && done[3])
#define LIVE_HOLDER_OF(g) ((holds[0] == g) || (holds[1] == g) || (holds[2] == g) || (holds[3] == g))
#elif NP == 3
#define NO_SPLIT (!SPLIT(0,1) && !SPLIT(0,2) && !SPLIT(1,2) && !RESET(0) && !RESET(1) && !RESET(2))
#define NO_HOLDER (!ISHOLDER(0) && !ISHOLDER(1) && !ISHOLDER(2))
#define ALL_DONE (done[0] && done[1] && done[2])
#define LIVE_HOLDER_OF(g) ((holds[0] == g) || (holds[1] == g) || (holds[2] == g))
#elif NP == 2
#define NO_SPLIT (!SPLIT(0,1) && !RESET(0) && !RESET(1))
#define NO_HOLDER (!ISHOLDER(0) && !ISHOLDER(1))
#define ALL_DONE (done[0] && done[1])
#define LIVE_HOLDER_OF(g) ((holds[0] == g) || (holds[1] == g))
#else
#error "NP must be 2, 3 or 4"
#endif

/* G3: with no kill, the last to leave has removed the name. */
#if FORK == 3
#define G3 (!(ALL_DONE && forker_done && kills == 0) || name == NONE || name_may_stay)
#else
#define G3 (!(ALL_DONE && kills == 0) || name == NONE)
#endif

/* ---- Steps: CALL(n) { ... } is call n, whole. ---- */

#ifdef PATHS
bool subject[NP];       /* whose steps are printed */
mtype stop_before[NP];  /* the process stops before this step... */
bool stopped[NP];       /* ...and says so, until the scene lets it go on */
bool ready[NP];         /* a holder waits for go... */
bool go[NP];            /* ...and then leaves */
bool fork_go[NP];       /* ...or forks, and waits again */
#define CALL(n) \
    if \
    :: stop_before[me] == n -> stopped[me] = true; (stop_before[me] != n); stopped[me] = false \
    :: else \
    fi; \
    d_step { if :: subject[me] -> printf("step %e\n", n) :: else fi;
#define DEADLINE false
#else
#define CALL(n) d_step { printf("%d %e\n", me, n);
#define DEADLINE true
#endif
#define END }

/* Backoff::Pause: it asks again at once at first, and sleeps later. */
#ifdef PATHS
#define PAUSE if :: !asked -> asked = true :: else -> CALL(sleep) skip END fi
#else
#define PAUSE CALL(sleep) skip END
#endif

/* ---- The system's side, inside a call. ---- */

/* A new description of object o in d, slot `slot`. */
inline new_desc(d, o, slot) {
    assert(dref[slot] == 0);
    d = slot; dobj[d] = o; dlock[d] = U; dref[d] = 1
}

/* Whether no description refers to object o (in ok). */
inline unreferenced(o, ok) {
    ok = true; e = 0;
    do
    :: e < NDESC -> ok = ok && (dref[e] == 0 || dobj[e] != o); e++
    :: else -> break
    od;
    e = 0
}

/* A new object at the name: the lowest one with no name and no
 * description. */
inline new_object() {
    t2 = 0;
    do
    :: t2 < NOBJ && linked[t2] -> t2++
    :: t2 < NOBJ && !linked[t2] ->
        unreferenced(t2, ok);
        if
        :: ok -> break
        :: else -> t2++
        fi
    :: t2 == NOBJ -> assert(false)
    od;
    name = t2; linked[t2] = true; t2 = 0; ok = false
}

/* A descriptor or mapping of d goes; with the last, its lock, and with
 * the last reference to an object without a name, the object. */
inline unref(d) {
    assert(dref[d] > 0);
    dref[d]--;
    if
    :: dref[d] == 0 ->
        dlock[d] = U; t2 = dobj[d]; dobj[d] = 0;
        unreferenced(t2, ok);
        if
        :: ok && !linked[t2] -> osize[t2] = 0; ogen[t2] = 0
        :: else
        fi;
        t2 = 0; ok = false
    :: else
    fi
}

/* F_OFD_GETLK for an exclusive lock: the strongest lock another
 * description of d's object holds, in t. */
inline others(d, t) {
    t = U; e = 0;
    do
    :: e < NDESC ->
        if
        :: e != d && dref[e] != 0 && dobj[e] == dobj[d] && dlock[e] > t -> t = dlock[e]
        :: else
        fi;
        e++
    :: else -> break
    od;
    e = 0
}

/* F_OFD_SETLK: taken, or contended and the lock left as it was. */
inline setlk(d, type, ok) {
    others(d, t2);
    ok = (t2 == U || (type == S && t2 == S));
    if
    :: ok -> dlock[d] = type
    :: else
    fi;
    t2 = 0
}

inline close_fd(d) { unref(d); d = NONE }

#if FORK == 3
/* Whether a lock another description of d's object holds stands for
 * someone (in someone). */
inline stands(d) {
    someone = false; e = 0;
    do
    :: e < NDESC ->
        someone = someone || (e != d && dref[e] != 0 && dobj[e] == dobj[d] && dlock[e] != U && !FOR_NO_ONE(e));
        e++
    :: else -> break
    od;
    e = 0
}
#endif

/* ---- The library's side. ---- */

/* LeaveObject, after IsStillTheObject: a process sharing its description
 * with a fork child only closes. */
#if FORK == 3
inline leave_object(d) {
    if
    :: me == 0 && shares -> CALL(close) close_fd(d); stop_counting(); made = false END
    :: else -> detach(d)
    fi
}
#else
#define leave_object(d) detach(d)
#endif

/* A holder's leave (ReleaseBlock: UnmapView, then LeaveObject), with its
 * descriptor's description d and its view's v. */
inline leave(d, v) {
#if FORK == 3 && !defined(PHASE_WITH_VIEW)
    d_step { if :: me == 0 -> phase0 = PH_LEFT :: else fi };     /* StartLeaving */
#endif
    CALL(munmap)
        unref(v); v = NONE;
#if FORK == 3 && defined(PHASE_WITH_VIEW)
        if :: me == 0 -> phase0 = PH_LEFT :: else fi
#endif
    END;
    CALL(fstat) skip END;               /* IsStillTheObject */
    leave_object(d)
}


/* A leaver stops counting as a holder once its shared lock is dropped or
 * made exclusive. */
inline stop_counting() {
    holds[me] = 0; hobj[me] = 0;
#if FORK == 2
    /* from here on a child's view made without the handler counts for
     * nothing */
    if :: me == 0 -> holds[CHILD] = 0; hobj[CHILD] = 0 :: else fi
#endif
}

/* NameLeadsTo (R4): whether the name, looked up again (lstat of its file),
 * leads to d's object; in look. */
inline name_leads_to(d) {
    CALL(shm_lstat) look = (name != NONE && name == dobj[d]) END
}

/* DetachObject. A holder that made the block looks up its name, while its
 * share still keeps it, and converts its shared lock to the exclusive one
 * in one call; one that joined, or whose conversion met a lock, drops its
 * lock, tries, and looks up the name afresh once it has the lock. */
inline detach(d) {
#ifdef MUTANT_NO_TRY
    CALL(unlock) dlock[d] = U; stop_counting() END;
    ok = true;
    name_leads_to(d);
#else
    ok = false;
    if
    :: made ->
        name_leads_to(d);
        CALL(lock_exclusive) setlk(d, X, ok); if :: ok -> stop_counting() :: else fi END
    :: else
    fi;
    if
    :: !ok ->
        look = false;
        CALL(unlock) dlock[d] = U; stop_counting() END;
        CALL(lock_exclusive) setlk(d, X, ok) END;
        if
        :: ok -> name_leads_to(d)
        :: else
        fi
    :: else
    fi;
#endif
    if
    :: ok ->
        ok = false;
        if
        :: look ->
            look = false;
            CALL(shm_unlink)
                linked[dobj[d]] = false;
                if :: name == dobj[d] -> name = NONE :: else fi
            END
        :: else
        fi
    :: else
    fi;
    CALL(close) close_fd(d); ok = false; look = false; made = false END
}

/* Make and MakeAndShare, under the exclusive lock: MakeZeroFilled, then
 * the conversion to a shared lock. */
inline make(d) {
    if
    :: osize[dobj[d]] != 0 ->
        CALL(ftruncate) assert(NO_HOLDER); osize[dobj[d]] = 0; ogen[dobj[d]] = 0 END
    :: else
    fi;
    CALL(fallocate)
        assert(NO_HOLDER); assert(gens + 1 < MAXGEN);
        gens++; ogen[dobj[d]] = gens; osize[dobj[d]] = FULL
    END;
    CALL(downgrade)
        others(d, t2); assert(t2 != X); t2 = 0;
        dlock[d] = S; holds[me] = ogen[dobj[d]]; hobj[me] = dobj[d]; made = true
    END
}

#if FORK == 1
/* The child's half of the fork handler (InChild): it closes the parent's
 * descriptor and keeps its own; then it leaves as a holder, its view a
 * mapping of the parent's description. */
proctype handled_child(byte me; byte fd0; byte view; byte parents0; bool made0) {
    byte fd = fd0, mapped = view, parents = parents0;
    byte t2, e;
    bool ok, look, made = made0;   /* the record, and with it `made`, is the parent's */
    {
        CALL(fstat) skip END;           /* IsStillTheObject */
        CALL(close) close_fd(parents) END;
#ifdef PATHS
        ready[me] = true; (go[me]); ready[me] = false; go[me] = false;
#endif
        leave(fd, mapped)
    } unless {
        killreq[me] ->
        d_step {
            printf("%d killed\n", me);
            holds[me] = 0; hobj[me] = 0;
            if :: parents != NONE -> unref(parents); parents = NONE :: else fi;
            if :: fd != NONE -> unref(fd); fd = NONE :: else fi;
            if :: mapped != NONE -> unref(mapped); mapped = NONE :: else fi;
            ok = false; look = false;
            killreq[me] = false
        }
    };
    done[me] = true
}

/* Loader 0, holding, forks through the handler: Prepare (ReopenObject),
 * the fork, and InParent. */
inline fork_child() {
    CALL(shm_open) if :: name != NONE -> new_desc(fork_fd, name, CHILD_DESC) :: else fi END;
    /* The name leads to our object while we hold it (R2). */
    assert(fork_fd != NONE);
    CALL(fstat) assert(dobj[fork_fd] == hobj[me]) END;
    /* R1c: beside our own shared lock, never contended. */
    CALL(lock_shared) setlk(fork_fd, S, ok); assert(ok) END;
    atomic {
        dref[fd]++; dref[mapped]++; dref[fork_fd]++;
        holds[CHILD] = holds[me]; hobj[CHILD] = hobj[me]; done[CHILD] = false;
        run handled_child(CHILD, fork_fd, mapped, fd, made)
    }
    CALL(close) close_fd(fork_fd) END
}
#endif

#if FORK == 2
/* A child made without the handler: the parent's descriptor and view, and
 * the parent's process id in the record, so it leaves by closing only.
 * Its view counts as a holder's until the parent leaves cleanly; a killed
 * parent's description lives on in it, lock and all. */
proctype bare_child(byte me; byte fd0; byte view) {
    byte fd = fd0, mapped = view;
    byte t2, e;
    bool ok;
    {
        CALL(munmap) holds[me] = 0; hobj[me] = 0; unref(mapped); mapped = NONE END;
        CALL(fstat) skip END;
        CALL(close) close_fd(fd) END
    } unless {
        killreq[me] ->
        d_step {
            printf("%d killed\n", me);
            holds[me] = 0; hobj[me] = 0;
            if :: fd != NONE -> unref(fd); fd = NONE :: else fi;
            if :: mapped != NONE -> unref(mapped); mapped = NONE :: else fi;
            killreq[me] = false
        }
    };
    done[me] = true
}

inline fork_child() {
    atomic {
        dref[fd]++; dref[mapped]++;
        holds[CHILD] = holds[me]; hobj[CHILD] = hobj[me]; done[CHILD] = false;
        run bare_child(CHILD, fd, mapped)
    }
}
#endif

proctype loader(byte me) {
    byte fd = NONE;     /* the descriptor's description */
    byte mapped = NONE; /* the view's description */
    byte fork_fd = NONE;
    byte t, t2, e, round = 0, qgen, gen0, slot;
    bool ok, look, gave_up, whole, made;
#ifdef PATHS
    bool asked;
#endif
#if FORK == 3
    bool someone, xnoone;
#endif
    {
    do
    :: (me == 0 && round < ROUNDS0) || (me != 0 && round < ROUNDS) ->
        round++;
        gen0 = gens;
        /* this round's description */
        if
        :: me == 0 -> slot = round - 1
        :: else -> slot = ROUNDS0 + (me - 1) * ROUNDS + round - 1
        fi;
open:
#ifdef PATHS
        asked = false;
#endif
        skip;
        CALL(shm_open)
            if
            :: name == NONE -> new_object()
            :: else
            fi;
#if FORK == 3
            if :: dref[slot] != 0 -> slot = SPARE_DESC :: else fi;
#endif
            new_desc(fd, name, slot);
#if FORK == 3
            if :: me == 0 -> phase0 = PH_ATT :: else fi
#endif
        END;
ask:    skip;
        CALL(getlk)
            others(fd, t); qgen = ogen[dobj[fd]];
#if FORK == 3
            /* a lock that stands for no one is no holder's */
            stands(fd); xnoone = (t == X && !someone);
            if :: !someone -> qgen = 0 :: else fi; someone = false
#endif
        END;
        if
        :: t == X ->
            /* Wait */
            CALL(fstat) look = linked[dobj[fd]] END;
            if
            :: !look -> goto reopen
            :: else -> look = false
            fi;
            if
            :: DEADLINE -> goto give_up
            :: true -> t = 0; qgen = 0; PAUSE; goto ask
            fi
#ifdef MUTANT_UNSEEN
        :: t == S || t == U ->
#else
        :: t == S ->
#endif
            /* Join. G2 is decided at the lock: no reset can come while it
             * stands. */
            CALL(lock_shared)
                if :: t == U -> qgen = 0 :: else fi;
                setlk(fd, S, ok);
                whole = (ok && ogen[dobj[fd]] != 0 && osize[dobj[fd]] == FULL &&
                         (ogen[dobj[fd]] == qgen || ogen[dobj[fd]] > gen0 ||
                          LIVE_HOLDER_OF(ogen[dobj[fd]]) || !used[ogen[dobj[fd]]]));
                t = 0; qgen = 0
            END;
            if
            :: !ok -> goto ask
            :: else -> ok = false
            fi;
#ifndef MUTANT_NO_LOOK
            CALL(fstat) look = linked[dobj[fd]] END;
            if
            :: !look -> goto reopen
            :: else -> look = false
            fi;
#endif
            gave_up = false;
#ifndef UNMENDED
            if
            :: osize[dobj[fd]] != FULL ->
                /* JoinShort */
                CALL(lock_exclusive) setlk(fd, X, ok) END;
                if
                :: ok -> ok = false; make(fd); goto map
                :: else
                fi;
                if
                :: DEADLINE -> gave_up = true
                :: true ->
                    CALL(unlock) dlock[fd] = U END;
                    PAUSE;
                    goto ask
                fi
            :: else
            fi;
#endif
            goto join
#ifndef MUTANT_UNSEEN
        :: t == U ->
            /* Make */
            CALL(lock_exclusive) setlk(fd, X, ok); t = 0; qgen = 0 END;
            if
            :: !ok -> goto ask
            :: else -> ok = false
            fi;
#ifndef MUTANT_NO_LOOK
            CALL(fstat) look = linked[dobj[fd]] END;
            if
            :: !look -> goto reopen
            :: else -> look = false
            fi;
#endif
            make(fd);
            goto map
#endif
        fi;
join:   skip;
        if
        :: osize[dobj[fd]] != FULL ->
            /* MapView's refusal: only at the deadline, or beside a live
             * holder. Then the release: IsStillTheObject, DetachObject. */
            assert(gave_up || !NO_HOLDER);
            CALL(fstat)
                gave_up = false; whole = false;
#if FORK == 3
                if :: me == 0 -> phase0 = PH_LEFT :: else fi
#endif
            END;
            leave_object(fd);
            goto next
        :: else
        fi;
        assert(whole);
        d_step { holds[me] = ogen[dobj[fd]]; hobj[me] = dobj[fd]; whole = false };
map:    skip;
        CALL(mmap)
            dref[fd]++; mapped = fd; used[holds[me]] = true; look = false;
#if FORK == 3
            if :: me == 0 -> recobj = dobj[fd] :: else fi;
#ifdef PHASE_WITH_VIEW
            if :: me == 0 -> phase0 = PH_HOLD :: else fi
#endif
#endif
        END;
#if FORK == 3 && !defined(PHASE_WITH_VIEW)
        d_step { if :: me == 0 -> phase0 = PH_HOLD :: else fi };
#endif
#ifdef PATHS
        ready[me] = true; (go[me] || fork_go[me]); ready[me] = false;
#if FORK
        if
        :: fork_go[me] -> fork_go[me] = false; fork_child(); ready[me] = true; (go[me]); ready[me] = false
        :: else
        fi;
#endif
        go[me] = false;
#elif FORK == 1 || FORK == 2
        if
        :: me == 0 && round == 1 -> fork_child()
        :: true
        fi;
#endif
        leave(fd, mapped);
        goto next;
reopen: skip;
        CALL(close) close_fd(fd); look = false; t = 0; qgen = 0 END;
        goto open;
give_up: skip;
#if FORK == 3
        /* a wait gives up only on a lock that stands for someone */
        assert(!xnoone);
#endif
        CALL(close) close_fd(fd); t = 0; qgen = 0 END;
next:
        skip
    :: else -> break
    od
    } unless {
        killreq[me] ->
        d_step {
            printf("%d killed\n", me);
            holds[me] = 0; hobj[me] = 0;
            if :: fd != NONE -> unref(fd); fd = NONE :: else fi;
            if :: mapped != NONE -> unref(mapped); mapped = NONE :: else fi;
            if :: fork_fd != NONE -> unref(fork_fd); fork_fd = NONE :: else fi;
#if FORK == 3
            /* the forking thread goes with the parent */
            if :: me == 0 -> parent_killed = true; if :: pcfd != NONE -> unref(pcfd); pcfd = NONE :: else fi :: else fi;
            someone = false; xnoone = false;
#endif
            t = 0; qgen = 0; gen0 = 0; round = 0; ok = false; look = false; gave_up = false; whole = false;
            made = false; slot = 0;
            killreq[me] = false
        }
    };
    done[me] = true
}

#if FORK == 3
/* A child of loader 0 made through the handler while another of its
 * threads may be at any step of the attach or the leave: it leaves as a
 * holder with its own description, or closes what it has, or, holding
 * nothing, keeps it until it exits. */
proctype fork3_child() {
    byte me = CHILD;
    byte t2, e;
    bool ok, look, made = cmade;
    {
        if
        :: cmode == C_LEAVES -> leave(cfd, cmap)
        :: cmode == C_CLOSES && holds[me] != 0 ->
            CALL(munmap) holds[me] = 0; hobj[me] = 0; unref(cmap); cmap = NONE END;
            CALL(fstat) skip END;
            if :: cfx != NONE -> CALL(close) close_fd(cfx) END :: else fi
        :: else ->
            /* its exit, whenever it comes */
            d_step {
                printf("%d exits\n", me);
                if :: cfx != NONE -> forlorn[cfx]--; unref(cfx); cfx = NONE :: else fi;
                if :: cfd != NONE -> forlorn[cfd]--; unref(cfd); cfd = NONE :: else fi;
                if :: cmap != NONE -> forlorn[cmap]--; unref(cmap); cmap = NONE :: else fi
            }
        fi
    } unless {
        killreq[me] ->
        d_step {
            printf("%d killed\n", me);
            holds[me] = 0; hobj[me] = 0;
            if :: cfx != NONE -> if :: forlorn[cfx] > 0 -> forlorn[cfx]-- :: else fi; unref(cfx); cfx = NONE :: else fi;
            if :: cfd != NONE -> if :: forlorn[cfd] > 0 -> forlorn[cfd]-- :: else fi; unref(cfd); cfd = NONE :: else fi;
            if :: cmap != NONE -> if :: forlorn[cmap] > 0 -> forlorn[cmap]-- :: else fi; unref(cmap); cmap = NONE :: else fi;
            ok = false; look = false;
            killreq[me] = false
        }
    };
    done[me] = true
}

/* The child keeps a reference it was given without a use: forlorn. */
inline keep_forlorn(c, d) { c = d; dref[d]++; forlorn[d]++ }

/* Another thread of loader 0 forks once, at any step of loader 0's attach,
 * hold or leave: Prepare (the phase read, ReopenObject while holding),
 * the fork with the child's half (InChild) at once, then InParent. The
 * child's half is its first act, before any of its own; the window before
 * it is the same as the parent's kill coming a little later. */
proctype forker() {
    byte me = 0;        /* a thread of loader 0 */
    byte pph, fph, f, v, t2, e;
    bool ok;
    {
        d_step { pph = phase0 };
        if
        :: pph == PH_HOLD && !shares ->
            CALL(shm_open) if :: name != NONE -> new_desc(pcfd, name, CHILD_DESC) :: else fi END;
            if
            :: pcfd != NONE ->
                CALL(fstat) ok = (dobj[pcfd] == recobj) END;
                if
                :: ok ->
                    /* R1c: never contended while the parent holds */
                    CALL(lock_shared) setlk(pcfd, S, ok); assert(ok || phase0 == PH_LEFT) END
                :: else
                fi;
                if :: !ok -> CALL(close) close_fd(pcfd) END :: else -> ok = false fi
            :: else
            fi;
            if :: pcfd == NONE -> shares = true; name_may_stay = true :: else fi
        :: else
        fi;
        d_step {
            printf("fork\n");
            fph = phase0; f = loader[p0]:fd; v = loader[p0]:mapped; cmade = loader[p0]:made;
            done[CHILD] = false;
            if
            :: fph == PH_HOLD && pcfd != NONE ->
                /* its own description for the parent's copy, and the view */
                cfd = pcfd; dref[cfd]++; cmap = v; dref[v]++;
                holds[CHILD] = holds[0]; hobj[CHILD] = hobj[0]; cmode = C_LEAVES
            :: fph == PH_HOLD && pcfd == NONE ->
                /* the phase moved on since Prepare: one description for both */
                shares = true; name_may_stay = true;
                cfx = f; dref[f]++; cmap = v; dref[v]++;
                holds[CHILD] = holds[0]; hobj[CHILD] = hobj[0]; cmode = C_CLOSES
            :: fph == PH_ATT ->
                /* closes the attach's descriptor; a view mapped before the
                 * phase told it stays with it, for no one (the thread that
                 * would hand it on is not in the child) */
#ifdef MUTANT_CHILD_KEEPS
                if :: f != NONE -> keep_forlorn(cfx, f) :: else fi;
#endif
                if :: v != NONE -> keep_forlorn(cmap, v) :: else fi;
                cmode = C_CLOSES
            :: fph == PH_LEFT ->
                /* closes the unload's descriptor and Prepare's; a view not
                 * yet unmapped stays with it, for no one */
                if :: pcfd != NONE -> name_may_stay = true :: else fi;
#ifdef MUTANT_CHILD_KEEPS
                if :: f != NONE -> keep_forlorn(cfx, f) :: else fi;
                if :: pcfd != NONE -> keep_forlorn(cfd, pcfd) :: else fi;
#endif
                if :: v != NONE -> keep_forlorn(cmap, v) :: else fi;
                cmode = C_CLOSES
            :: fph == PH_NONE -> cmode = C_CLOSES
            fi;
            f = NONE; v = NONE
        };
        run fork3_child();
        /* InParent */
        if :: pcfd != NONE -> CALL(close) close_fd(pcfd) END :: else fi;
        d_step {
            if :: pph == PH_ATT && phase0 != PH_ATT -> shares = true; name_may_stay = true :: else fi;
            pph = 0; fph = 0
        }
    } unless {
        parent_killed
    };
    forker_done = true
}
#endif

#ifndef PATHS
active proctype monitor() {
end:
    atomic { !(NO_SPLIT && G3) -> assert(false) }
}

/* Kills up to KILLS processes, each at any step. */
#define KILL(p) :: !done[p] && !killreq[p] -> killreq[p] = true; kills++
active proctype killer() {
end:
    do
    :: kills < KILLS ->
        atomic {
            if
            KILL(0)
            KILL(1)
#if NP > 2
            KILL(2)
#endif
#if NP > 3
            KILL(3)
#endif
            :: else
            fi
        }
    :: break
    od
}

init {
    atomic {
        byte i = 0;
#if FORK
        done[CHILD] = true;     /* until forked */
#endif
        do
        :: i < NL ->
#if FORK == 3
            if :: i == 0 -> p0 = run loader(i) :: else -> run loader(i) fi;
#else
            run loader(i);
#endif
            i++
        :: else -> break
        od;
#if FORK == 3
        run forker()
#endif
    }
}
#endif

#ifdef PATHS
/* The scenes. Each prints its subject's steps, which tests/linux plays with
 * the library's own calls (call_path_tests.cpp) and compares:
 *   1 make_alone      a loader alone, the name free
 *   2 make_over_stale a loader after a holder was killed
 *   3 join            a loader beside a holder
 *   4 wait_then_join  a loader meets a maker stopped before its fallocate,
 *                     stops before its first pause, and joins once the maker
 *                     has finished
 *   5 leave_last      the only holder leaves
 *   6 leave_not_last  a holder leaves beside another
 *   7 fork_parent     a holder forks (FORK=1): its handler's halves
 *   8 fork_child      the child: its half, then its leave beside the parent
 */
init {
    byte i;
#if PATHS == 1
    subject[0] = true; run loader(0); (ready[0])
#elif PATHS == 2
    run loader(0); (ready[0]); killreq[0] = true; (done[0]);
    subject[1] = true; run loader(1); (ready[1])
#elif PATHS == 3
    run loader(0); (ready[0]);
    subject[1] = true; run loader(1); (ready[1])
#elif PATHS == 4
    stop_before[0] = fallocate; run loader(0); (stopped[0]);
    subject[1] = true; stop_before[1] = sleep; run loader(1); (stopped[1]);
    stop_before[0] = 0; (ready[0]);
    stop_before[1] = 0; (ready[1])
#elif PATHS == 5
    run loader(0); (ready[0]);
    subject[0] = true; go[0] = true; (done[0])
#elif PATHS == 6
    run loader(0); (ready[0]);
    run loader(1); (ready[1]);
    subject[1] = true; go[1] = true; (done[1])
#elif PATHS == 7 && FORK == 1
    done[CHILD] = true;
    run loader(0); (ready[0]);
    subject[0] = true; fork_go[0] = true; (!fork_go[0] && ready[0])
#elif PATHS == 8 && FORK == 1
    done[CHILD] = true;
    run loader(0); (ready[0]);
    subject[CHILD] = true; fork_go[0] = true; (ready[CHILD]);
    go[CHILD] = true; (done[CHILD])
#else
#error "no such scene"
#endif
}
#endif
