// Clang's thread-safety attributes, which let the compiler check that a
// member shared between threads is only touched with its mutex held
// (-Wthread-safety); other compilers see nothing. The mutex they name must
// be one clang knows as a capability, such as util/mutex.h's: libstdc++'s
// std::mutex carries no attributes.

#ifndef MARROWGATE_UTIL_THREAD_ANNOTATIONS_H_
#define MARROWGATE_UTIL_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define THREAD_ANNOTATION_ATTRIBUTE_(x) __attribute__((x))
#else
#define THREAD_ANNOTATION_ATTRIBUTE_(x)
#endif

// A class whose objects are locks.
#define CAPABILITY(x) THREAD_ANNOTATION_ATTRIBUTE_(capability(x))
// A class whose objects hold a lock from their construction to their end.
#define SCOPED_CAPABILITY THREAD_ANNOTATION_ATTRIBUTE_(scoped_lockable)
// A member read or written only with the mutex held.
#define GUARDED_BY(x) THREAD_ANNOTATION_ATTRIBUTE_(guarded_by(x))
// A pointer whose target is read or written only with the mutex held.
#define PT_GUARDED_BY(x) THREAD_ANNOTATION_ATTRIBUTE_(pt_guarded_by(x))
// A function called with the mutex held, which it leaves held.
#define REQUIRES(...) THREAD_ANNOTATION_ATTRIBUTE_(requires_capability(__VA_ARGS__))
// A function that takes the mutex itself, so must not be called holding it.
#define EXCLUDES(...) THREAD_ANNOTATION_ATTRIBUTE_(locks_excluded(__VA_ARGS__))
// A function that takes the mutex and returns holding it.
#define ACQUIRE(...) THREAD_ANNOTATION_ATTRIBUTE_(acquire_capability(__VA_ARGS__))
// A function that lets the mutex go.
#define RELEASE(...) THREAD_ANNOTATION_ATTRIBUTE_(release_capability(__VA_ARGS__))

#endif  // MARROWGATE_UTIL_THREAD_ANNOTATIONS_H_
