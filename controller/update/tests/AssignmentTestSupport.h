/*
 * Holds node tables for the length of a test and turns them into text that two loads can be
 * compared by. Tables initialises the tables on construction and clears them on destruction, and
 * it can be passed to the table functions directly. dumpTables walks the master and then the
 * slaves in order of id, handing each PDO to dumpPdo, so equal contents give equal text. The
 * remaining helpers find and read expected files on the host.
 */
#ifndef ASSIGNMENT_TEST_SUPPORT_H
#define ASSIGNMENT_TEST_SUPPORT_H

// Node tables that clear themselves, a text dump of every field of the
// tables (to compare two loads), and the files beside the tests.

#include <fstream>
#include <sstream>
#include <string>

#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"

// Copying is deleted because both copies would clear the same nodes.
struct Tables {
    CCANopenNodeTables t;
    explicit Tables(std::uint8_t line = 1) { CCANopenNodeTables_init(&t, line); }
    ~Tables() { CCANopenNodeTables_clear(&t); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    // Lets a test write &tables where the functions want a CCANopenNodeTables pointer. The address
    // of the wrapper itself is therefore not available through the operator.
    CCANopenNodeTables* operator&() { return &t; }
    // No range check: the caller must keep the id within the slots, and an id without a slave
    // gives null.
    CCANopenSlaveNode* slave(int id) const { return t.slaves[id]; }
    CCANopenMasterNode* master() const { return t.master; }
};

inline std::string testDataPath(const std::string& name) { return std::string(KM_UPDATE_TEST_DATA) + "/" + name; }

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up as a
// failed comparison.
inline std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The 8-bit fields are cast to unsigned because a stream would print them as characters. Each
// switch to hex is undone with dec, since the setting stays on the stream.
inline void dumpPdo(std::ostringstream& out, const char* kind, const CCANopenPdo* p) {
    out << "  " << kind << ' ' << p->number << " cob " << std::hex << p->cobId << std::dec << " type "
        << unsigned(p->transmissionType) << " timer " << p->eventTimer << " highest " << unsigned(p->highestSubIndex);
    // Empty slots are left out and filled ones carry their sub-index, so a gap remains visible:
    // mappings at 1 and 3 print as [1]= and [3]=.
    for (std::uint8_t i = 1; i <= 8; ++i)
        if (CCANopenPdo_getMappingEntry(p, i) != nullptr)
            out << " [" << unsigned(i) << "]=" << std::hex << CCANopenPdo_getMapping(p, i) << std::dec;
    out << '\n';
}

inline std::string dumpTables(const CCANopenNodeTables& t) {
    std::ostringstream out;
    if (const CCANopenMasterNode* m = t.master) {
        out << "master " << unsigned(m->line) << '/' << unsigned(m->nodeId) << std::hex << ' ' << m->deviceType << ' '
            << m->deviceTypeZQ << ' ' << m->vendorID << ' ' << m->productCode << ' ' << m->revisionNumber << ' '
            << m->serialNumber << ' ' << m->startupConfiguration << std::dec << ' ' << m->heartbeatTime << ' '
            << m->syncCyclePeriod << '\n';
        for (const CCANopenPdo* p : m->receivePdos)
            dumpPdo(out, "rx", p);
        for (const CCANopenPdo* p : m->transmitPdos)
            dumpPdo(out, "tx", p);
    }
    // Slot 0 is passed over because node ids run from 1 to 127.
    for (int id = 1; id <= 127; ++id) {
        const CCANopenSlaveNode* s = t.slaves[id];
        if (s == nullptr)
            continue;
        out << "slave " << unsigned(s->line) << '/' << unsigned(s->nodeId) << std::hex << ' ' << s->deviceType << ' '
            << s->deviceTypeZQ << ' ' << s->vendorID << ' ' << s->productCode << ' ' << s->revisionNumber << ' '
            << s->serialNumber << std::dec << " opt " << unsigned(s->nmtOptional) << " keep "
            << unsigned(s->nmtKeepAlive) << " hb " << s->heartbeatTime << " store " << unsigned(s->storeParameters)
            << " restore " << unsigned(s->restoreDefaultParameters) << " verify " << unsigned(s->verifyConfiguration)
            << " block " << unsigned(s->sdoBlockTransfer) << " pdoParam " << s->pdoParameters << " pdoMap "
            << s->pdoMapping << '\n';
        for (const CCANopenPdo* p : s->receivePdos)
            dumpPdo(out, "rx", p);
        for (const CCANopenPdo* p : s->transmitPdos)
            dumpPdo(out, "tx", p);
    }
    return out.str();
}

#endif
