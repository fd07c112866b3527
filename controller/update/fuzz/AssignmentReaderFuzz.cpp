// Fuzz target: the slave assignment list reader on mutated list files.
// Every input is parsed into fresh node tables; a list that parses is
// written back, and the written text must parse again and write back to the
// same text. Built with AddressSanitizer; under clang with libFuzzer, else
// with a driver that mutates the list files beside the tests (byte flips,
// cuts, repeated pieces and words of the list's vocabulary) for a given time
// (update_assignment_fuzz [--seconds N] [--seed S]).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/CParameterManager.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenSlaveNode.h"

// The reader uses no parameter: no dictionary is installed.

namespace {

// The tables written as a list (without the dated header).
std::string written(const CCANopenNodeTables& t) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (out == nullptr)
        std::abort();
    std::fputs("<network version=\"0.1\">\n", out);
    for (int id = 1; id <= 127; ++id) {
        if (t.slaves[id] != nullptr)
            CCANopenSlaveNode_writeXml(t.slaves[id], out);
        else if (t.master != nullptr && t.master->nodeId == id)
            CCANopenMasterNode_writeXml(t.master, out);
    }
    std::fputs("</network>\n", out);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

int parse(const std::uint8_t* data, std::size_t size, CCANopenNodeTables* t) {
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr) {
        // fmemopen refuses an empty buffer on some systems.
        in = std::tmpfile();
        if (in == nullptr)
            std::abort();
    }
    const int result = CCANopenNodeTables_parseAssignmentFile(in, t);
    std::fclose(in);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CCANopenNodeTables t;
    CCANopenNodeTables_init(&t, 1);
    const int result = parse(data, size, &t);
    if (result != 0 && !CCANopenNodeTables_isEmpty(&t))
        std::abort();  // a failed parse leaves no node behind
    if (result == 0) {
        const std::string once = written(t);
        CCANopenNodeTables again;
        CCANopenNodeTables_init(&again, 1);
        if (parse(reinterpret_cast<const std::uint8_t*>(once.data()), once.size(), &again) != 0)
            std::abort();
        if (written(again) != once)
            std::abort();
        CCANopenNodeTables_clear(&again);
    }
    CCANopenNodeTables_clear(&t);
    return 0;
}

#ifndef KM_LIBFUZZER
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const char* const kWords[] = {"<network", "<master", "<slave", "<receivePDO", "<transmitPDO", "<mapping", "/>", ">",
                              "</slave>", "</master>", "</network>", "nodeId=\"", "objectIndex=\"0x1400\"",
                              "subIndex=\"", "version=\"0.1\"", "0x", "\"", "&amp;", "<!--", "-->", "<![CDATA[",
                              "eventTimer=\"65536\"", "pdoMapping=\"static\"", "128", "0", "4294967296", "\xff",
                              "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "&#0;", "<!DOCTYPE a [<!ENTITY e \"x\">]>"};

std::string mutate(std::string s, std::mt19937& random) {
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < steps; ++k) {
        const std::size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        switch (random() % 6) {
            case 0:  // flip a byte
                if (!s.empty())
                    s[at % s.size()] = static_cast<char>(random());
                break;
            case 1:  // cut a piece
                s.erase(at, random() % 64);
                break;
            case 2: {  // repeat a piece
                const std::string piece = s.substr(at, random() % 256);
                s.insert(random() % (s.size() + 1), piece);
                break;
            }
            case 3:  // a word of the vocabulary
                s.insert(at, kWords[random() % (sizeof kWords / sizeof kWords[0])]);
                break;
            case 4:  // a digit run
                s.insert(at, std::to_string(random()));
                break;
            default:  // cut the end (a file cut short)
                s.resize(at);
                break;
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
    }
    std::vector<std::string> corpus = {readFile(std::string(KM_UPDATE_FUZZ_SEEDS) + "/assignment_golden.xml"),
                                       "<network version=\"0.1\"><slave nodeId=\"5\"/></network>"};
    std::printf("update_assignment_fuzz: seed %u, %.1f s\n", seed, seconds);
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    long parsed = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string input = mutate(corpus[random() % corpus.size()], random);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        CCANopenNodeTables t;
        CCANopenNodeTables_init(&t, 1);
        if (parse(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), &t) == 0) {
            ++parsed;
            // Inputs that still parse breed further mutations.
            if (corpus.size() < 256 && input.size() < 65536)
                corpus.push_back(input);
        }
        CCANopenNodeTables_clear(&t);
        ++runs;
    }
    std::printf("update_assignment_fuzz: %ld inputs, %ld parsed\n", runs, parsed);
    return 0;
}
#endif
