#ifndef UPDATE_ARCHIVE_CHECK_H
#define UPDATE_ARCHIVE_CHECK_H

// Unpacking the received update archive and checking it against this
// system, in the updater's task.

struct CGenericSoftwareUpdater;

// Board path of the staging folder of the update archive.
constexpr const char kUpdateStagingFolder[] = "/opt/ZQ/.update.new";

// Checks ./UpdateFiles/System.tar.bz2 member by member, unpacks it into a
// fresh staging folder and moves its files into ./UpdateFiles. A damaged,
// unreadable or refused archive reports 61102 and leaves ./UpdateFiles as
// it was. 0 done, 1 failed.
int CGenericSoftwareUpdater_extractArchive(CGenericSoftwareUpdater* me);

// Every definition entry's file must open through the file device and hold
// at least one byte (else 61113, value 1, the entry's device type as
// source; every entry is examined), and the definition must name this
// system's device type and product code (else 61105, source 0). Under the
// rule of complete attributes (UpdateDefinitionRules) an incomplete header
// or, in list order, the first incomplete entry refuses the definition
// first (61114, value 1, the flags or the mask as source), and 61105
// carries the definition's device type. Reports take the rules' class.
// 0 passed, 1 failed.
int CGenericSoftwareUpdater_checkSystemIdentity(CGenericSoftwareUpdater* me);

#endif
