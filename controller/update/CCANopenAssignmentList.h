#ifndef C_CANOPEN_ASSIGNMENT_LIST_H
#define C_CANOPEN_ASSIGNMENT_LIST_H

// The slave assignment list of a CAN line (an XML file) and its PDO list:
// the node tables a network manager works on, the reader that fills fresh
// tables from a file, and the two writers.
//
// A load never touches the tables in use: it reads into new tables, and
// only a load that succeeded replaces the old ones (the network manager
// swaps them under its lock and then destroys the old nodes).

#include <cstdint>
#include <cstdio>
#include <ctime>

struct CCANopenMasterNode;
struct CCANopenSlaveNode;
struct CCANopenPdo;

constexpr char kCANopenAssignmentVersion[] = "0.1";
constexpr std::size_t kCANopenAssignmentBlock = 8192;  // bytes per parse step

// Result codes of the list operations.
constexpr int kCANopenAssignmentOk = 0;
constexpr int kCANopenAssignmentParseError = -1;  // malformed XML (or out of memory)
constexpr int kCANopenAssignmentNoMaster = -1;    // PDO list without a master entry

// The nodes of one line: the master entry and the slave entries by node id.
struct CCANopenNodeTables {
    std::uint8_t line;
    CCANopenMasterNode* master;            // owned, or null
    CCANopenSlaveNode* slaves[128];        // owned, by node id 1..127; [0] unused
};

// Empty tables of the line.
void CCANopenNodeTables_init(CCANopenNodeTables* me, std::uint8_t line);
// Destroys every node and empties the tables (the line stays).
void CCANopenNodeTables_clear(CCANopenNodeTables* me);
// Exchanges the nodes of two tables (the lines stay).
void CCANopenNodeTables_swapNodes(CCANopenNodeTables* a, CCANopenNodeTables* b);
// 1 when the tables hold no node.
int CCANopenNodeTables_isEmpty(const CCANopenNodeTables* me);

// The reader's state while a file is parsed.
struct CCANopenAssignmentReader {
    int depth;                      // open elements
    int valid;                      // 0 after a network element of another version
    int insideMaster;               // the current depth-1 element is the master
    CCANopenNodeTables* tables;     // the tables being filled
    CCANopenPdo* pdo;               // the PDO being filled, or null
    CCANopenSlaveNode* slave;       // the slave being filled, or null
};

// Expat's element handlers (user data: the reader). Attributes come as
// Expat's list of name and value pairs ending in null.
void CCANopenNetworkManager_onXmlStartElement(void* reader, const char* name, const char** attributes);
void CCANopenNetworkManager_onXmlEndElement(void* reader, const char* name);

// Parses an open file in blocks of 8192 bytes into tables (which should be
// empty; their line is used for the new nodes): 0, or -1 for malformed XML.
// On -1 the tables are left empty.
int CCANopenNodeTables_parseAssignmentFile(std::FILE* file, CCANopenNodeTables* tables);
// Opens the board path (the board root applies) and parses it into tables:
// 0, -1 for malformed XML, or the negated error number when the file cannot
// be opened. Only on 0 do the tables hold the new nodes; otherwise empty.
int CCANopenNodeTables_loadAssignment(CCANopenNodeTables* tables, const char* path);

// Writes the tables as a slave assignment list to the board path, dated with
// the local time of `now`: 0, or the negated error number when the file
// cannot be created or written.
int CCANopenNodeTables_writeAssignment(const CCANopenNodeTables* tables, const char* path, std::time_t now);
// Writes the PDO list of the tables to the board path: 0, -1 without a
// master entry, or the negated error number.
int CCANopenNodeTables_writePdoList(const CCANopenNodeTables* tables, const char* path);

// Clears the assignment of the tables' nodes from the master's own
// dictionary: for each node id 1..127 other than the master's the seven
// assignment entries are written 0; the master's own PDOs are disabled.
// Nothing without a master; results ignored.
void CCANopenNodeTables_clearMasterAssignment(CCANopenNodeTables* tables);

#endif
