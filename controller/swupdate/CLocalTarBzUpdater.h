#ifndef C_LOCAL_TAR_BZ_UPDATER_H
#define C_LOCAL_TAR_BZ_UPDATER_H

// Installs a new program of the controller itself from its program archive
// (a bzip2-compressed tar file with the content of the program folder
// /opt/ZQ/prog); the new program takes effect at the next start. The
// update run calls register, then backupProgram, installArchive and finish,
// stopping at the first that fails (1).
//
// backupProgram copies the program folder's entries to /opt/ZQ/.prog.old
// when KM09STARTUPRESULT begins with '0' (the present program started
// well); otherwise there is nothing worth keeping and it does nothing. A
// failed copy reports 61107. installArchive takes the archive only from
// below ./UpdateFiles, checks every member before anything is written,
// unpacks it into the staging folder /opt/ZQ/.prog.new and only then moves
// its files into the program folder; a refused, damaged or unreadable
// archive reports 61108 (source 0) and leaves the program folder as it
// was. Commands go to the board's command runner as argument vectors.

#include <cstdint>

struct CErrorHandler;
struct CUpdateProgress;

struct CLocalTarBzUpdater {
    char* fileName;                   // owned, at most 100 characters, relative to the program folder
    std::int32_t fileSize;            // taken by register; -1 when the file cannot be opened
    std::uint32_t newSoftwareVersion;
    std::uint8_t componentNumber;
    CErrorHandler* itsCErrorHandler;      // not owned
    CUpdateProgress* itsCUpdateProgress;  // not owned
};

// Board paths of the program folder, its backup and the staging folder.
constexpr const char kProgramFolder[] = "/opt/ZQ/prog";
constexpr const char kProgramBackupFolder[] = "/opt/ZQ/.prog.old";
constexpr const char kProgramStagingFolder[] = "/opt/ZQ/.prog.new";
// The environment variable with the result of the last program start.
constexpr const char kStartupResultVariable[] = "KM09STARTUPRESULT";

// A new updater with the error handler singleton; null when out of memory.
CLocalTarBzUpdater* CLocalTarBzUpdater_Create(void);
void CLocalTarBzUpdater_Init(CLocalTarBzUpdater* me);
// Frees the file name copy and the updater. Null does nothing.
void CLocalTarBzUpdater_Destroy(CLocalTarBzUpdater* me);

void CLocalTarBzUpdater_setItsCUpdateProgress(CLocalTarBzUpdater* me, CUpdateProgress* progress);
void CLocalTarBzUpdater_setItsCErrorHandler(CLocalTarBzUpdater* me, CErrorHandler* handler);
// Keeps a copy of at most 100 characters; null leaves the name unchanged.
void CLocalTarBzUpdater_setFileName(CLocalTarBzUpdater* me, const char* name);
void CLocalTarBzUpdater_setComponentNumber(CLocalTarBzUpdater* me, std::uint8_t number);
void CLocalTarBzUpdater_setNewSoftwareVersion(CLocalTarBzUpdater* me, std::uint32_t version);
std::uint8_t CLocalTarBzUpdater_getComponentNumber(const CLocalTarBzUpdater* me);

// Takes the archive's size through the file device and adds it to the
// tracker's total.
void CLocalTarBzUpdater_register(CLocalTarBzUpdater* me);
// 0 done (or nothing to back up), 1 the backup failed.
int CLocalTarBzUpdater_backupProgram(CLocalTarBzUpdater* me);
// 0 installed, 1 refused or failed (the program folder unchanged).
int CLocalTarBzUpdater_installArchive(CLocalTarBzUpdater* me);
// Reports the archive's size as transferred and one component done. 0.
int CLocalTarBzUpdater_finish(CLocalTarBzUpdater* me);

#endif
