// Seeded random answers into every decoder of the codec: no crash, no read
// past the answer (run under AddressSanitizer with -DKM_SANITIZE=address).
#include "Source_Com/CComAsipMasterProtocol.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(AsipCodecFuzz, RandomAnswersIntoEveryDecoder)
{
    std::mt19937 random(0x5A5A2026);
    const quint8 services[] = {1, 2, 3, 4, 5, 26, 27, 0xFE};
    const quint8 kinds[] = {0, 1, 2, 3, 4, 5, 6};
    const quint8 types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 17, 64, 65, 66, 68, 80, 81, 82, 83, 95, 0xFF};
    CComAsipMasterProtocol codec;
    long successes = 0;
    for (int round = 0; round < 100000; ++round) {
        const int length = int(random() % 72);
        QByteArray bytes(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            bytes[i] = char(random() & 0xFF);
        // Shape the headers often enough to reach the items.
        if (length > 1 && random() % 4 != 0)
            bytes[1] = char(services[random() % sizeof(services)]);
        if (length > 2 && random() % 3 != 0)
            bytes[2] = char(kinds[random() % sizeof(kinds)]);
        if (length > 5 && random() % 2 == 0)
            bytes[5] = char(random() % 3 == 0 ? 0xFF : 0x00);
        if (length > 6 && random() % 2 == 0)
            bytes[6] = char(types[random() % sizeof(types)]);
        // Answers must not be read beyond their end: decode a detached copy
        // whose storage ends exactly with the answer.
        const QByteArray answer(bytes.constData(), bytes.size());

        CComParamValList values;
        successes += comIsSuccess(codec.parseParameterResponse(answer, &values));
        quint8 handle = 0;
        int size = 0;
        int flag = 0;
        CComVariant data;
        successes += comIsSuccess(codec.parseSelectReadResponse(answer, &handle, &size));
        successes += comIsSuccess(codec.parseBlockReadResponse(answer, &handle, &flag, &data));
        successes += comIsSuccess(codec.parseSelectWriteResponse(answer, &handle));
        successes += comIsSuccess(codec.parseBlockWriteResponse(answer, &handle));
        successes += comIsSuccess(codec.parseCloseResponse(answer, int(random() % 256)));
        successes += comIsSuccess(codec.parseControlAccessResponse(answer));
        CComMessageList messages;
        int continuation = 0;
        successes += comIsSuccess(codec.parseMessageListResponse(answer, &messages, &continuation));
        CComMessage message;
        CComEvent event;
        CComLoggedParameter entry;
        codec.parseMessageRecord(answer.left(24), &message);
        codec.parsePendingMessageRecord(answer.left(2), &message);
        codec.parseEventRecord(answer.left(24), &event);
        codec.parseParamLogRecord(answer.left(32), &entry);
        CComLoggedParameterList log;
        codec.parseParamLog(answer, &log);
        ASSERT_LE(data.getSize(), 248);
    }
    // The shaping reaches the decoders' success paths too.
    EXPECT_GT(successes, 1000);
}

} // namespace
