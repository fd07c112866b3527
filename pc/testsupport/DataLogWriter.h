// Builds device data-log files in either byte order for tests and
// benchmarks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QVector>

#include <cstring>

// Set byteOrder and channels first, then call header() once and sample() once per row; the result
// grows in `bytes`. Changing the channels after header() would make the rows disagree with the
// entries already written.
struct DataLogWriter {
    struct Channel {
        int index;
        int subindex;
        int type;
    };
    // 1 puts the most significant byte first, any other value the least significant.
    int byteOrder = 1;
    QList<Channel> channels;
    QByteArray bytes;

    // Appends the low `count` bytes of value. put(0x0102, 2) uses shifts 8 and 0 in order 1,
    // giving 01 02; otherwise 0 and 8, giving 02 01.
    void put(quint64 value, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int shift = byteOrder == 1 ? 8 * (count - 1 - i) : 8 * i;
            bytes.append(char((value >> shift) & 0xFF));
        }
    }
    static int sizeOf(int type)
    {
        switch (type) {
        case 1: case 2: case 5: return 1;
        case 3: case 6: return 2;
        case 4: case 7: case 8: return 4;
        case 17: return 8;
        // An unlisted type adds nothing to the row size, and sample() writes no bytes for it.
        default: return 0;
        }
    }
    int rowBytes() const
    {
        // Eight bytes of seconds and four of microseconds precede the values. Channels of types 3
        // and 17 give 12 + 2 + 8 = 22.
        int size = 12;
        for (const Channel& c : channels)
            size += sizeOf(c.type);
        return size;
    }
    // Header and channel entries; sampleBytes < 0: the right record size.
    void header(quint32 samples, int sampleBytes = -1)
    {
        bytes.clear();
        bytes.append(char(7));          // log type
        bytes.append(char(byteOrder));
        bytes.append(char(2));          // trigger set type
        put(0x01020304, 4);             // trigger event type
        put(100, 4);                    // trigger offset
        put(250000, 4);                 // sample rate ns
        put(9, 4);                      // trigger reserve
        put(quint64(channels.size()), 2);
        // An explicit sampleBytes is written as given, so a test can state a record size that
        // differs from the rows.
        put(quint64(sampleBytes < 0 ? rowBytes() : sampleBytes), 2);
        // The count comes from the caller; sample() does not update it.
        put(samples, 4);
        for (const Channel& c : channels) {
            put(quint64(c.index), 2);
            bytes.append(char(c.subindex));
            bytes.append(char(c.type));
        }
    }
    void sample(qint64 seconds, quint32 microseconds, const QVector<double>& values)
    {
        put(quint64(seconds), 8);
        put(microseconds, 4);
        for (int i = 0; i < channels.size(); ++i) {
            const int type = channels.at(i).type;
            // A vector shorter than the channel list is allowed: value() answers 0.0 for the
            // missing entries.
            const double v = values.value(i);
            if (type == 8) {
                float f = float(v);
                quint32 bits = 0;
                // Copies the bit pattern instead of converting the number, so put() can order the
                // bytes of a float like those of an integer.
                std::memcpy(&bits, &f, 4);
                put(bits, 4);
            } else if (type == 17) {
                quint64 bits = 0;
                std::memcpy(&bits, &v, 8);
                put(bits, 8);
            } else {
                // Goes through qint64 because converting a negative double straight to unsigned is
                // undefined. -2 in a two-byte type becomes FF FE in order 1; fractions are cut
                // off.
                put(quint64(qint64(v)), sizeOf(type));
            }
        }
    }
};
