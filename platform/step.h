// Steps: changes of several records, in one or more files of the data
// directory, made all or nothing, also when the process is killed between two
// of its writes.
//
// Inside RunStep, every record written with WriteRecord and every text
// appended with AppendToFile, to a file opened with WithRecordFile, is held
// back; reads inside the step see what it wrote. When the outermost step's
// work returns, one journal record naming every record's new bytes and every
// text's place is written whole and synced: that write is the step's commit
// point. The records and texts are then written and synced, and the journal
// marked done. A process killed before the commit point leaves every file as
// it was; one killed after it leaves the journal behind, and the next step on
// any node, or the next start of the door, writes the same bytes again before
// anything else (where they already stand, that changes nothing).
//
// Steps of all nodes take turns under the journal's lock, held from before
// their first read to after their last write, so no other step can change a
// record between one step's commit and its completion. Every write of the
// door's data files is made inside a step.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

// The journal, in the data directory: "CJOURNAL.DAT".
extern const char* const StepJournalName;

// Runs work as one step; a step begun inside a step is part of it. A stop
// (DoorStop) thrown inside leaves every file as it was and travels on.
void RunStep(const std::function<void()>& work);
bool InStep();

// A few words on what the step does ("a turn in game 12"): the line the log
// gets when a later run has to complete the step.
void NoteStep(const std::string& what);

// Completes a step that a killed run left behind, when the journal holds one,
// and tells the sysop. Every step does this first; the door also does it at
// start-up, so the first caller after a crash sees the files whole. A missing
// journal is made here, with its room on the disk taken at once, so that a
// disk that fills up later still has room for every step's commit.
void CompleteInterruptedStep();

// A text that could not be appended whole (a full disk) is cut off again,
// so the file is as it was, and is kept in the journal to be appended by a
// later step. The sysop is told (stderr and the log), and so is the hook, if
// set, with the file's name and the system's reason, once the step is over:
// the door tells the caller with it.
extern void (*StepAppendFailedHook)(const std::string& file, const std::string& reason);

// Tests: called at each point of a step's writing where a process could be
// killed (with the point's name: "committed", "written", "synced", "done"),
// so a test can kill a child there.
extern void (*StepPointHook)(const char* point);

// Whether the journal's writes are synced to the disk (true). Off only in
// benchmarks that measure what the syncing costs.
extern bool StepSyncs;
// Whether steps are kept at all (true). Off, RunStep just runs its work and
// every write goes straight to its file, as before there were steps: only
// for the benchmarks that measure what a step costs.
extern bool StepsKept;

// ---- For platform/files.cpp: how the file layer takes part in a step. ----

// Opens path for the step (or gives the descriptor it already has open for
// that file in that mode); the step closes it when it ends, so the locks
// taken on it hold until then.
int StepOpen(const std::string& path, DataOpen how, std::string& refusal);
// True when fd was opened by StepOpen in the current step.
bool StepOwns(int fd);
// The descriptor to lock fd's file through: one of the step's opened for
// writing, when it has one (so the lock can be exclusive), else fd.
int StepLockFd(int fd);
// Holds back a write of bytes at offset of the file behind fd.
void StepHoldWrite(int fd, int64_t offset, const uint8_t* bytes, size_t length);
// Holds back an append of text; at is the file's length when it was asked for.
void StepHoldAppend(int fd, int64_t at, const std::string& text);
// The same for a file that could not be opened: it is tried again when the
// step is written, and the text stays owed to it while it cannot be.
void StepHoldAppendTo(const std::string& path, const std::string& text);
// The file's length as the step sees it: realLength, or the end of the last
// write held back beyond it.
int64_t StepLength(int fd, int64_t realLength);
// Copies the held-back bytes that fall into offset..offset+length-1 over out.
void StepOverlay(int fd, int64_t offset, uint8_t* out, size_t length);
// True when the step holds back writes to the file behind fd.
bool StepHoldsWrites(int fd);
// How many WithRecordFile calls outside any step are under way: a step must
// never begin inside one (it would wait for the journal while holding a lock
// that a step on another node may be waiting for).
extern int FilesOpenOutsideSteps;
