/*
 * Decides whether an access code fits a reference code, either through a registered hook or with
 * the constants of the settings file, and draws new reference codes. Hook slots are pairs of
 * atomics read without a lock, while the settings and the random source are guarded by
 * settingsMutex. Create runs Init and then loadSettings, and this order matters because Init
 * clears the settings. The public check, status and hook functions are thin wrappers that pick a
 * slot and a default and hand over to checkCode, flagHook or registerHook.
 */
#include "interfaces/CAccessCodeCalculator.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <random>
#include <string>

#include "framework/FrameworkMemory.h"
#include "interfaces/InterfaceDefs.h"
#include "sim/SimBoard.h"

namespace {

// The settings are a few lines; anything longer is not a settings file.
constexpr std::size_t kSettingsMaxBytes = 4096;

// Copies both halves of the slot to the caller, so that the pair that was tested is also the pair
// that gets called.
template <typename Function>
bool slotInUse(const AccessCodeHookSlot<Function>& slot, Function* function, void** context) {
    *function = slot.function.load(std::memory_order_acquire);
    *context = slot.context.load(std::memory_order_acquire);
    return *function != nullptr && *context != nullptr;
}

// A slot can be filled once: if either half is set already, or registration is closed, nothing is
// stored and the result is 1.
template <typename Function>
int registerHook(CAccessCodeCalculator* me, AccessCodeHookSlot<Function>* slot, void* context, Function function) {
    if (me == nullptr || me->registrationClosed.load(std::memory_order_acquire) != 0 ||
        slot->function.load(std::memory_order_acquire) != nullptr ||
        slot->context.load(std::memory_order_acquire) != nullptr) {
        return 1;
    }
    // The context goes in before the function. A reader that sees the new function through its
    // acquire load then also sees the context that belongs to it.
    slot->context.store(context, std::memory_order_release);
    slot->function.store(function, std::memory_order_release);
    return 0;
}

// Takes the slot as a pointer to member, so a null calculator can be tested before the slot is
// reached. The caller chooses the answer for an empty slot, since the neutral value differs
// between the hooks.
int flagHook(CAccessCodeCalculator* me, const AccessCodeHookSlot<AccessCodeFlagHook> CAccessCodeCalculator::*slot,
             int withoutHook) {
    if (me == nullptr) {
        return withoutHook;
    }
    AccessCodeFlagHook function = nullptr;
    void* context = nullptr;
    return slotInUse(me->*slot, &function, &context) ? function(context) : withoutHook;
}

// A hook replaces the formula completely and its result is passed on as it is. It runs before
// settingsMutex is taken, so a hook may itself call calculator functions that lock it. The caller
// must have ruled out a null calculator.
int checkCode(CAccessCodeCalculator* me, const AccessCodeHookSlot<AccessCodeCheckHook>& slot, int level,
              std::uint16_t referenceCode, std::uint16_t accessCode) {
    AccessCodeCheckHook function = nullptr;
    void* context = nullptr;
    if (slotInUse(slot, &function, &context)) {
        return function(context, referenceCode, accessCode);
    }
    // One lock covers the flag and the constants, so a reload in another thread cannot swap the
    // constants between the test and the calculation.
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    // Cleared settings are all zero and would make 0 the matching code for any reference code, so
    // the flag has to be tested before the formula is used.
    if (me->constantsLoaded == 0) {
        return 1;
    }
    return accessCodeForLevel(level, referenceCode, me->settings.constants) == accessCode ? 0 : 1;
}

// Tries getrandom up to eight times, again after an interrupted call or a short result. Any other
// error ends the attempts and leads to the fallback below.
std::uint16_t systemRandom() {
    std::uint16_t value = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) {
            return value;
        }
        if (got < 0 && errno != EINTR) {
            break;
        }
    }
    // The fallback device is created only when it is first needed and then shared by all threads,
    // hence the mutex around its use.
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::uint16_t>(device());
}

// Reads the file behind the host path when it is a regular file that only
// its owner may use: true and the text, or false and a reason.
bool readPrivateFile(const std::string& path, std::string* text, std::string* reason) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. O_CLOEXEC
    // keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ENOENT ? "missing" : "cannot be opened";
        return false;
    }
    struct stat info {};
    // The checks use fstat on the open descriptor, so they describe the very file that is read
    // below, even if the path is replaced meanwhile. The octal mask 077 selects the group and
    // other bits: mode 0640 leaves 040 and is refused, mode 0600 leaves 0 and passes. The reason
    // names the first check that fails.
    bool good = ::fstat(fd, &info) == 0;
    if (!good || !S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        good = false;
    } else if ((info.st_mode & 077) != 0) {
        *reason = "group or others may use it (mode must be 0600)";
        good = false;
    } else if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > kSettingsMaxBytes) {
        *reason = "too long";
        good = false;
    }
    if (good) {
        char buffer[kSettingsMaxBytes];
        std::size_t total = 0;
        // read may deliver less than was asked for, so the loop collects pieces until the end of
        // the file.
        for (;;) {
            const ssize_t got = ::read(fd, buffer + total, sizeof buffer - total);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                *reason = "cannot be read";
                good = false;
                break;
            }
            // A full buffer ends the loop as well, so the remaining length passed to read is never
            // zero.
            if (got == 0 || total + static_cast<std::size_t>(got) >= sizeof buffer) {
                total += static_cast<std::size_t>(got);
                break;
            }
            total += static_cast<std::size_t>(got);
        }
        if (good) {
            text->assign(buffer, total);
        }
    }
    ::close(fd);
    return good;
}

}  // namespace

// A missing or bad settings file does not make creation fail: the result of loadSettings is
// ignored and the calculator then refuses levels 3 to 5 unless hooks decide. Null comes back only
// when there is no memory.
CAccessCodeCalculator* CAccessCodeCalculator_Create(void) {
    void* memory = frameworkAlloc(sizeof(CAccessCodeCalculator));
    if (memory == nullptr) {
        return nullptr;
    }
    // The atomics and the mutex need their constructors run, so the object is built in place in
    // the raw framework memory.
    auto* me = new (memory) CAccessCodeCalculator();
    CAccessCodeCalculator_Init(me);
    CAccessCodeCalculator_loadSettings(me, kAccessCodeSettingsPath);
    return me;
}

// Expects a constructed object, since it stores into the atomics and locks the mutex. It empties
// all eight slots, opens registration again and returns to the system's random numbers.
void CAccessCodeCalculator_Init(CAccessCodeCalculator* me) {
    AccessCodeHookSlot<AccessCodeFlagHook>* flagSlots[] = {&me->statusBit1, &me->statusBit4, &me->statusBit2,
                                                           &me->releaseControl, &me->update};
    for (auto* slot : flagSlots) {
        slot->function.store(nullptr);
        slot->context.store(nullptr);
    }
    AccessCodeHookSlot<AccessCodeCheckHook>* checkSlots[] = {&me->level5, &me->level4, &me->level3};
    for (auto* slot : checkSlots) {
        slot->function.store(nullptr);
        slot->context.store(nullptr);
    }
    me->registrationClosed.store(0);
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    me->constantsLoaded = 0;
    me->settings = AccessCodeSettings{};
    me->randomSource = nullptr;
    me->randomContext = nullptr;
}

// Wipes the constants but leaves the hooks and the random source. Afterwards a level without a
// hook is refused until settings are loaded again.
void CAccessCodeCalculator_Cleanup(CAccessCodeCalculator* me) {
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    me->constantsLoaded = 0;
    me->settings = AccessCodeSettings{};
}

// Cleanup has released settingsMutex by the time the destructor destroys it. The destructor is
// called by hand because the object was made with placement new.
void CAccessCodeCalculator_Destroy(CAccessCodeCalculator* me) {
    if (me == nullptr) {
        return;
    }
    CAccessCodeCalculator_Cleanup(me);
    me->~CAccessCodeCalculator();
    frameworkFree(me);
}

// The file is read and parsed before the lock is taken, so checks in other threads wait only for
// the short exchange of the settings.
int CAccessCodeCalculator_loadSettings(CAccessCodeCalculator* me, const char* boardPath) {
    if (me == nullptr || boardPath == nullptr) {
        return 1;
    }
    std::string text;
    std::string reason;
    AccessCodeSettings settings{};
    // Parsing runs only when the file could be read, so reason holds the message of the step that
    // failed.
    const bool good = readPrivateFile(simBoardPath(boardPath), &text, &reason) &&
                      accessCodeParseSettings(text, &settings, &reason);
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    if (!good) {
        std::printf("CAccessCodeCalculator: Error: settings \"%s\" %s -> access levels 3 to 5 refused\n", boardPath,
                    reason.c_str());
        // A failed reload also drops constants that were loaded before; the old ones do not stay
        // in force.
        me->constantsLoaded = 0;
        me->settings = AccessCodeSettings{};
        return 1;
    }
    me->settings = settings;
    me->constantsLoaded = 1;
    return 0;
}

// A snapshot only: a reload in another thread may change the answer right after the lock is
// released.
int CAccessCodeCalculator_hasConstants(CAccessCodeCalculator* me) {
    if (me == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    return me->constantsLoaded;
}

// Leaves *password unchanged when it returns 1, be it for a null argument, for settings that are
// not loaded or for a file without USER_PASSWORD.
int CAccessCodeCalculator_getUserPasswordDefault(CAccessCodeCalculator* me, std::uint16_t* password) {
    if (me == nullptr || password == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    if (me->constantsLoaded == 0 || !me->settings.hasUserPassword) {
        return 1;
    }
    *password = me->settings.userPassword;
    return 0;
}

// The three level checks differ only in slot and level number, which must stay paired. A null
// calculator refuses.
int CAccessCodeCalculator_checkLevel3Code(CAccessCodeCalculator* me, std::uint16_t referenceCode,
                                          std::uint16_t accessCode) {
    return me == nullptr ? 1 : checkCode(me, me->level3, 3, referenceCode, accessCode);
}

int CAccessCodeCalculator_checkLevel4Code(CAccessCodeCalculator* me, std::uint16_t referenceCode,
                                          std::uint16_t accessCode) {
    return me == nullptr ? 1 : checkCode(me, me->level4, 4, referenceCode, accessCode);
}

int CAccessCodeCalculator_checkLevel5Code(CAccessCodeCalculator* me, std::uint16_t referenceCode,
                                          std::uint16_t accessCode) {
    return me == nullptr ? 1 : checkCode(me, me->level5, 5, referenceCode, accessCode);
}

// Without a hook nothing objects, so the default is 0.
int CAccessCodeCalculator_mayReleaseControl(CAccessCodeCalculator* me) {
    return flagHook(me, &CAccessCodeCalculator::releaseControl, 0);
}

// The status getters default to 1, which leaves the bit clear when no hook supplies it.
int CAccessCodeCalculator_getStatusBit1(CAccessCodeCalculator* me) {
    return flagHook(me, &CAccessCodeCalculator::statusBit1, 1);
}

int CAccessCodeCalculator_getStatusBit2(CAccessCodeCalculator* me) {
    return flagHook(me, &CAccessCodeCalculator::statusBit2, 1);
}

int CAccessCodeCalculator_getStatusBit4(CAccessCodeCalculator* me) {
    return flagHook(me, &CAccessCodeCalculator::statusBit4, 1);
}

// The hook setters test for null themselves, because the slot's address is formed from me before
// registerHook can look at it.
int CAccessCodeCalculator_setStatusBit1Hook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->statusBit1, context, function);
}

int CAccessCodeCalculator_setLevel5Hook(CAccessCodeCalculator* me, void* context, AccessCodeCheckHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->level5, context, function);
}

int CAccessCodeCalculator_setLevel4Hook(CAccessCodeCalculator* me, void* context, AccessCodeCheckHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->level4, context, function);
}

int CAccessCodeCalculator_setStatusBit4Hook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->statusBit4, context, function);
}

int CAccessCodeCalculator_setStatusBit2Hook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->statusBit2, context, function);
}

int CAccessCodeCalculator_setReleaseControlHook(CAccessCodeCalculator* me, void* context,
                                                AccessCodeFlagHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->releaseControl, context, function);
}

int CAccessCodeCalculator_setLevel3Hook(CAccessCodeCalculator* me, void* context, AccessCodeCheckHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->level3, context, function);
}

int CAccessCodeCalculator_setUpdateHook(CAccessCodeCalculator* me, void* context, AccessCodeFlagHook function) {
    return me == nullptr ? 1 : registerHook(me, &me->update, context, function);
}

// Shares flagHook with the status bits, but defaults to 0, so no securing is asked for when no
// hook is set.
int CAccessCodeCalculator_callUpdateHook(CAccessCodeCalculator* me) {
    return flagHook(me, &CAccessCodeCalculator::update, 0);
}

// Nothing but Init clears the flag again. The release store pairs with the acquire load in
// registerHook.
void CAccessCodeCalculator_closeRegistration(CAccessCodeCalculator* me) {
    if (me != nullptr) {
        me->registrationClosed.store(1, std::memory_order_release);
    }
}

// A null calculator is allowed and draws from the system. The source is copied under the lock and
// called without it, so the source may use the calculator too.
std::uint16_t CAccessCodeCalculator_newChallenge(CAccessCodeCalculator* me, std::uint16_t previous) {
    AccessCodeRandomSource source = nullptr;
    void* context = nullptr;
    if (me != nullptr) {
        std::lock_guard<std::mutex> lock(me->settingsMutex);
        source = me->randomSource;
        context = me->randomContext;
    }
    // A source that keeps answering unusable values must not hang a log-on.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint16_t value = source != nullptr ? source(context) : systemRandom();
        if (value != 0 && value != previous) {
            return value;
        }
    }
    // Reached after 64 unusable draws. Counting on from the previous code still keeps the promise:
    // 7 gives 8, and 65535 wraps to 0, which is replaced by 1.
    const std::uint16_t next = static_cast<std::uint16_t>(previous + 1);
    return next != 0 ? next : 1;
}

// Function and context change under one lock, so newChallenge never combines a new function with
// an old context. The context is dropped when the function is null.
void CAccessCodeCalculator_setRandomSource(CAccessCodeCalculator* me, AccessCodeRandomSource function,
                                           void* context) {
    if (me == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(me->settingsMutex);
    me->randomSource = function;
    me->randomContext = function != nullptr ? context : nullptr;
}
