/*
 * Turns the port value of an I/O expander into the switch word from which the devices take their
 * fields. The expander exchanges values as decimal text, so a read formats the input pattern,
 * writes it, reads the port text back, parses it and inverts the bits. The expander object is
 * created in Init and owned here; it must have been opened before a read, because the read uses
 * its two descriptors.
 */
#include "adapter/spi/CQr77RotarySwitch.h"

#include <cstdio>
#include <cstdlib>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

// The I2C address 0x20 as hexadecimal digits without a prefix.
const char kExpanderAddress[] = "20";
constexpr int kPortTextSize = 6;  // "4095" and zero bytes; "65535" and a newline

}  // namespace

CQr77RotarySwitch* CQr77RotarySwitch_Create(Cfd* table) {
    auto* me = static_cast<CQr77RotarySwitch*>(frameworkAlloc(sizeof(CQr77RotarySwitch)));
    if (me != nullptr) {
        CQr77RotarySwitch_Init(me, table);
    }
    return me;
}

void CQr77RotarySwitch_Init(CQr77RotarySwitch* me, Cfd* table) {
    me->itsCfd = table;
    me->itsCPcf8575 = CPcf8575_Create(table);
    // When this fails the object stays usable as a shell: each later call finds the null pointer,
    // reports it and returns -1.
    if (me->itsCPcf8575 == nullptr) {
        adapterPrint("%s: Error: CPcf8575_Create() failed\n", "Init");
    }
}

void CQr77RotarySwitch_Cleanup(CQr77RotarySwitch* me) {
    CPcf8575_Destroy(me->itsCPcf8575);
    // Makes a second Cleanup pass null instead of a freed expander.
    me->itsCPcf8575 = nullptr;
}

void CQr77RotarySwitch_Destroy(CQr77RotarySwitch* me) {
    if (me == nullptr) {
        return;
    }
    CQr77RotarySwitch_Cleanup(me);
    frameworkFree(me);
}

CPcf8575* CQr77RotarySwitch_getItsCPcf8575(const CQr77RotarySwitch* me) {
    return me == nullptr ? nullptr : me->itsCPcf8575;
}

int CQr77RotarySwitch_open(CQr77RotarySwitch* me, int callbackFlag) {
    CPcf8575* expander = CQr77RotarySwitch_getItsCPcf8575(me);
    if (expander == nullptr) {
        adapterPrint("%s: Error: CQr77RotarySwitch_getItsCPcf8575() failed\n", "CQr77RotarySwitch_open");
        return kAdapterError;
    }
    return CPcf8575_open(expander, kExpanderAddress, callbackFlag);
}

int CQr77RotarySwitch_read(CQr77RotarySwitch* me, std::uint32_t* switchWord) {
    CPcf8575* expander = CQr77RotarySwitch_getItsCPcf8575(me);
    if (expander == nullptr) {
        adapterPrint("%s: Error: CQr77RotarySwitch_getItsCPcf8575() failed\n", "CQr77RotarySwitch_read");
        return kAdapterError;
    }
    char inputs[kPortTextSize] = {};
    int formatted = std::snprintf(inputs, sizeof inputs, "%u", kRotarySwitchInputs);
    // snprintf returns the length it needed, so a result of 6 or more would mean cut-off text. For
    // 4095 it is 4, and the last two bytes stay zero.
    if (formatted < 0 || formatted >= kPortTextSize) {
        adapterPrint("%s: Error: snprintf() failed\n", "CQr77RotarySwitch_read");
        return kAdapterError;
    }
    // Comes before the read because it turns the switch pins into inputs. The full six bytes,
    // padding included, must be accepted; otherwise the port is not read.
    if (CPcf8575_write(expander, expander->writeFd, inputs, kPortTextSize) != kPortTextSize) {
        adapterPrint("%s: Error: CPcf8575_write() failed\n", "CQr77RotarySwitch_read");
        return kAdapterError;
    }
    // One byte longer than the read and zero-filled, so the text is terminated even when all six
    // bytes arrive.
    char port[kPortTextSize + 1] = {};
    if (CPcf8575_read(expander, expander->readFd, port, kPortTextSize) < 0) {
        adapterPrint("%s: Error: CPcf8575_read() failed\n", "CQr77RotarySwitch_read");
        return kAdapterError;
    }
    // Text "3930" is 0x00000F5A, whose complement is 0xFFFFF0A5: selector 5, address 10, no
    // modules. The upper 20 bits come out set, so users of the word have to mask it.
    long value = std::strtol(port, nullptr, 10);  // decimal, up to the first non-digit
    *switchWord = ~static_cast<std::uint32_t>(value);
    return 0;
}

int CQr77RotarySwitch_close(CQr77RotarySwitch* me) {
    CPcf8575* expander = CQr77RotarySwitch_getItsCPcf8575(me);
    if (expander == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCPcf8575() failed\n", "CQr77RotarySwitch_close");
        return kAdapterError;
    }
    return CPcf8575_close(expander, expander->readFd);
}

AdapterFd CQr77RotarySwitch_getFd(CQr77RotarySwitch* me) {
    CPcf8575* expander = CQr77RotarySwitch_getItsCPcf8575(me);
    if (expander == nullptr) {
        adapterPrint("%s: Error: CEeprom_getItsCPcf8575() failed\n", "CQr77RotarySwitch_getFd");
        return kAdapterError;
    }
    // The expander has separate read and write descriptors; the read one stands for the switch.
    return expander->readFd;
}
