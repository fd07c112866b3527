#!/usr/bin/env python3
"""Prints the hot-path table of one benchmark run (scripts/bench.sh).

Arguments: the Google Benchmark JSON files of the run, and for every program
that failed a "<program>.crashed" file with the names of its benchmarks (one
a line, as --benchmark_list_tests prints them). Each row holds a
project figure and the floor it is held against, both measured in that same
run, their ratio and the goal for the ratio. A row whose benchmarks did not
run shows "-", one whose program failed "crashed", one whose benchmark
reported an error "error"; the last two make the exit status 1. Where a
benchmark ran more than once, its median counts.
"""

import json
import statistics
import sys

# How a figure is read from a benchmark entry.
TIME = "time"            # real time of one iteration, in microseconds
RATE = "bytes_per_second"


def figure(runs, name, field):
    values = []
    for entry in runs.get(name, []):
        if field == TIME:
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[entry.get("time_unit", "ns")]
            values.append(entry["real_time"] * scale)
        elif field in entry:
            values.append(float(entry[field]))
    return statistics.median(values) if values else None


# path, (project benchmark, field), floor: (benchmark, field) or a number,
# how the ratio is formed, goal text and test of the ratio.
#   "time": project / floor for times (lower is better)
#   "rate": project / floor for rates (higher is better)
#   "excess": project - floor (percentage points of a core)
ROWS = [
    ("idle CAN stack, % of a core per line", ("BM_IdleCpuOfTheStack", "cpu_percent_per_line"),
     ("BM_IdleCpuWithoutTheStack", "cpu_percent"), "excess", "< 3 points", lambda r: r < 3.0),
    ("idle ctrl_generator with its CAN line, % of a core (floor: its line not started)",
     ("BM_IdleCtrlGeneratorWithItsCanLine", "cpu_percent"), ("BM_Floor_IdleCtrlGeneratorLineNotStarted", "cpu_percent"),
     "excess", "reference", lambda r: None),
    ("idle ctrl_generator with its CAN line, whole process, % of a core",
     ("BM_IdleCtrlGeneratorWithItsCanLine", "cpu_percent"), 0.0, "excess", "< 1", lambda r: r < 1.0),
    ("SYNC period at 10 ms, ms", ("BM_SyncPeriodAt10ms", "period_ms"), 10.0, "time", "0.95 .. 1.05",
     lambda r: abs(r - 1.0) <= 0.05),
    ("heartbeat period at 50 ms, ms", ("BM_HeartbeatPeriodAt50ms", "period_ms"), 50.0, "time", "0.95 .. 1.05",
     lambda r: abs(r - 1.0) <= 0.05),
    ("old timer loop (1 ms relative sleeps), ten passes, ms", ("BM_TimerPassPeriod", "ten_passes_ms"), 10.0,
     "time", "reference", lambda r: None),
    ("SDO expedited upload round trip against a bare request and answer frame on the same lines, us",
     ("BM_SdoExpeditedRoundTrip", TIME), ("BM_BareFramePairRoundTrip", TIME), "time", "reference", lambda r: None),
    ("SDO upload of 255 bytes, segmented against block (block size 3), us",
     ("BM_Sdo255BytesSegmented", TIME), ("BM_Sdo255BytesBlock", TIME), "time", "reference", lambda r: None),
    ("customer-port read (60002), median us", ("BM_CustomerPortReadOneParameter", "median_us"),
     ("BM_Floor_TcpPingPong", "median_us"), "time", "<= 2", lambda r: r <= 2.0),
    ("customer-port read (60002), p99 us", ("BM_CustomerPortReadOneParameter", "p99_us"),
     ("BM_Floor_TcpPingPong", "p99_us"), "time", "<= 5", lambda r: r <= 5.0),
    ("customer port, 5 clients, reads/s", ("BM_CustomerPortFiveClients", "reads_per_s"),
     ("BM_Floor_TcpPingPongFiveClients", "reads_per_s"), "rate", ">= 0.7", lambda r: r >= 0.7),
    ("PC library (CComAsipEthernetMaster) read of one parameter against raw TCP in the same program, us",
     ("BM_ReadOneParameter_Master", TIME), ("BM_ReadOneParameter_TcpFloor", TIME), "time", "reference",
     lambda r: None),
    ("PC library (CComAsipEthernetMaster) download of 1 MB (\"SoftOszi\") against its block exchanges on raw TCP, us",
     ("BM_Download1MB_SoftOszi_Master", TIME), ("BM_Download1MB_TcpFloor", TIME), "time", "reference",
     lambda r: None),
    ("PC program connected, polling 1,000 parameters: % of a core over the 500 ms period",
     ("BM_PollCycle", "cpu_share_pct"), 0.0, "excess", "reference", lambda r: None),
    ("PC poll of 1,000 parameters, CPU per cycle against the same exchanges through the backend alone, ms",
     ("BM_PollCycle", "cpu_ms_per_cycle"), ("BM_RawExchanges", "cpu_ms_per_cycle"), "time", "reference",
     lambda r: None),
    ("PC poll of 1,000 parameters, period of its cycles, ms (500 ms)", ("BM_PollCycle", "period_ms"), 500.0,
     "time", "reference", lambda r: None),
    ("service port (60001), 1 client, reads/s (floor: minimal C server)", ("BM_ServicePortReadOneParameter",
     "reads_per_s"), ("BM_Floor_TcpPingPongServiceAnswer", "reads_per_s"), "rate", ">= 0.8", lambda r: r >= 0.8),
    ("service port (60001), 5 clients, reads/s (floor: minimal C server)", ("BM_ServicePortFiveClients",
     "reads_per_s"), ("BM_Floor_TcpPingPongServiceAnswerFiveClients", "reads_per_s"), "rate", ">= 0.8",
     lambda r: r >= 0.8),
    ("service port (60001), 1 client, reads/s against libmodbus", ("BM_ServicePortReadOneParameter", "reads_per_s"),
     ("BM_Floor_LibmodbusReadOneRegister", "reads_per_s"), "rate", "reference", lambda r: None),
    ("service port (60001), 5 clients, reads/s against libmodbus", ("BM_ServicePortFiveClients", "reads_per_s"),
     ("BM_Floor_LibmodbusFiveClients", "reads_per_s"), "rate", "reference", lambda r: None),
    ("serial read through the far end, us", ("BM_SerialReadThroughFarEnd", TIME),
     ("BM_Floor_SerialRelayOfTwoPtys", TIME), "time", "<= 1.3", lambda r: r <= 1.3),
    ("serial link layer in-process, B/s (floor: C program reading, checking and answering the frames)",
     ("BM_LinkLayerFrames255", RATE), ("BM_Floor_SerialFramesAnswered", RATE), "rate", ">= 0.5",
     lambda r: r >= 0.5),
    ("serial link layer in-process against a plain read loop, B/s", ("BM_LinkLayerFrames255", RATE),
     ("BM_PlainReadLoop", RATE), "rate", "reference", lambda r: None),
    ("parameter read at level 7, us", ("BM_Level7ParameterRead_Quiet", TIME), ("BM_Floor_LockedCopy", TIME),
     "time", "<= 3", lambda r: r <= 3.0),
    ("interface parameter read, one call, us", ("BM_InterfaceParameterRead_OneCall", TIME),
     ("BM_Floor_LockedCopy", TIME), "time", "<= 3", lambda r: r <= 3.0),
    ("interface parameter read, one call against lookup then read", ("BM_InterfaceParameterRead_OneCall", TIME),
     ("BM_InterfaceParameterRead_LookupThenRead", TIME), "time", "reference", lambda r: None),
    ("start to first answer on 60001, us", ("BM_StartToFirstAnswer60001", TIME),
     ("BM_Floor_MinimalServerStartToAnswer", TIME), "time", "<= 4", lambda r: r <= 4.0),
    ("CRC-16 block, B/s", ("BM_Crc16Block", RATE), ("BM_Floor_Crc16SlicingBy8", RATE), "rate", ">= 0.9",
     lambda r: r >= 0.9),
    ("PC update archive unpack, 50 MB, us", ("BM_UnpackUpdateArchive50MB", TIME), ("BM_Floor_TarXjf50MB", TIME),
     "time", "<= 2", lambda r: r <= 2.0),
    ("PC update page's archive check, 50 MB, against its unpack", ("BM_SoftwareUpdateCheck50MB", TIME),
     ("BM_UnpackUpdateArchive50MB", TIME), "time", "<= 1.2", lambda r: r <= 1.2),
    ("PC during a software update against the firmware, % of a core (floor: connected and idle)",
     ("BM_UpdateRunCpu", "cpu_percent"), ("BM_Floor_IdleConnectedCpu", "cpu_percent"), "excess", "< 2 points",
     lambda r: r < 2.0),
    ("ctrl_platform exec to ports bound, us", ("BM_ExecToPortsBound_CtrlPlatform", TIME),
     ("BM_ExecToPortsBound_CtrlGenerator", TIME), "time", "reference", lambda r: None),
    ("ctrl_platform start: the parameter access test's share", ("BM_ExecToPortsBound_CtrlPlatform",
     "access_test_share"), 1.0, "time", "reference", lambda r: None),
    ("tab check of 10 paramVal against the firmware, us", ("BM_TabCheckTenParamVal", TIME),
     ("BM_TenBackendReads", TIME), "time", "reference", lambda r: None),
    ("3,000 parameter widgets through the factory, us", ("BM_FactoryWidgets3000", TIME),
     ("BM_Floor_LabelLineEditRows3000", TIME), "time", "<= 2", lambda r: r <= 2.0),
    ("controller update archive checked and unpacked, 10 MB, us", ("BM_ArchiveCheckedAndUnpacked", TIME),
     ("BM_ArchiveTarFloor", TIME), "time", "<= 3", lambda r: r <= 3.0),
    ("controller update run against its steps alone, us", ("BM_UpdateRunWhole", TIME),
     ("BM_UpdateRunStepsAlone", TIME), "time", "<= 1.5", lambda r: r <= 1.5),
    ("connection sequence against the firmware (GUI thread blocked), ms", ("BM_ConnectionSequence", TIME),
     ("BM_BareConnectAndIdentity", TIME), "time", "reference (the sequence itself < 1000 ms)", lambda r: None),
    ("access test write, median of its six parameters, us", ("BM_AccessTesterWrite", TIME),
     ("BM_Floor_BareParameterRead", TIME), "time", "reference", lambda r: None),
    ("access test read, median of its six parameters, us", ("BM_AccessTesterRead", TIME),
     ("BM_Floor_BareParameterRead", TIME), "time", "<= 3", lambda r: r <= 3.0),
    ("actual-value step jitter at 10 ms, us", ("BM_SimulatorStepJitter", "jitter_us"),
     ("BM_Floor_FrameworkTimerJitter", "jitter_us"), "time", "reference", lambda r: None),
    ("test signal tick (16 writes), us", ("BM_SignalTick", TIME), ("BM_Floor_SixteenLocalWrites", TIME), "time",
     "<= 1.5", lambda r: r <= 1.5),
    ("error report through the error tester's call-backs, us", ("BM_ReportThroughErrorTesterCallbacks", TIME),
     ("BM_ReportToEntryAlone", TIME), "time", "reference", lambda r: None),
    ("snapshot list of 40 errors, us", ("BM_SnapshotListOfForty", TIME), ("BM_WalkActiveListOfForty", TIME),
     "time", "reference", lambda r: None),
    ("Profibus state information and answer, us", ("BM_PbStateInfoAndAnswer", TIME),
     ("BM_PbFloor_PackageCopy", TIME), "time", "reference", lambda r: None),
    ("Profibus request decoding and answer, median of the kinds, us", ("BM_PbDecodeAndAnswer", TIME),
     ("BM_PbFloor_PackageCopy", TIME), "time", "reference", lambda r: None),
    ("ctrl_platform update archive, 10 MB, USB intake to ready, us", ("BM_PlatformIntakeToReady10MB", TIME),
     ("BM_PlatformIntakeFloorCopyAndTar10MB", TIME), "time", "<= 3", lambda r: r <= 3.0),
    ("update definition of 10,000 components read, us", ("BM_PlatformRead10000Components", TIME),
     ("BM_PlatformExpatPassFloor10000Components", TIME), "time", "<= 2.5", lambda r: r <= 2.5),
    ("ctrl_platform update run over line 1, component bytes/s (floor: bare SDO writes of the same sizes)",
     ("BM_PlatformUpdateRun", RATE), ("BM_PlatformUpdateRunBareSdo", RATE), "rate", ">= 0.5", lambda r: r >= 0.5),
    ("generated tab of 300 widgets built, us", ("BM_BuildTab300Widgets", TIME),
     ("BM_Floor_FactoryWidgets300", TIME), "time", "<= 1.5", lambda r: r <= 1.5),
    ("300-entry poll answer to a tab's widgets, us (5 ms)", ("BM_HandAnswer300ToWidgets", TIME), 5000.0,
     "time", "< 1", lambda r: r < 1.0),
    ("300-entry poll answer against a bare loop, us", ("BM_HandAnswer300ToWidgets", TIME),
     ("BM_Floor_LoopOverAnswer300", TIME), "time", "reference", lambda r: None),
    ("poll of 20 double fields, 5 ms per read, against the same reads through the backend, us",
     ("BM_DoubleFieldPoll20", TIME), ("BM_Floor_DoubleFieldReads20", TIME), "time", "<= 1.5", lambda r: r <= 1.5),
    ("poll of 20 double fields, 5 ms per read, us (500 ms)", ("BM_DoubleFieldPoll20", TIME), 500000.0, "time",
     "< 1", lambda r: r < 1.0),
    ("unchanged 50-message pending list, us", ("BM_UnchangedPendingList50", TIME), ("BM_Floor_CompareList50", TIME),
     "time", "<= 2", lambda r: r <= 2.0),
    ("message table of 1,000 rebuilt, us", ("BM_RebuildMessages1000", TIME),
     ("BM_Floor_BareModelMessages1000", TIME), "time", "<= 2", lambda r: r <= 2.0),
    ("event table of 10,000 rebuilt, us", ("BM_RebuildEvents10000", TIME), ("BM_Floor_BareModelEvents10000", TIME),
     "time", "<= 2", lambda r: r <= 2.0),
    ("event table of 10,000 rebuilt, us (200 ms)", ("BM_RebuildEvents10000", TIME), 200000.0, "time", "< 1",
     lambda r: r < 1.0),
    ("fingerprint, 5,000 parameters compared against a bare loop over their texts, us",
     ("BM_CompareFingerprint5000", TIME), ("BM_Floor_CompareTexts5000", TIME), "time", "<= 2", lambda r: r <= 2.0),
    ("fingerprint, 5,000 parameters compared, us (200 ms)", ("BM_CompareFingerprint5000", TIME), 200000.0, "time",
     "< 1", lambda r: r < 1.0),
    ("fingerprint, 5,000-line template filled against one regular-expression pass, us",
     ("BM_FillTemplate5000", TIME), ("BM_Floor_OneRegexPass5000", TIME), "time", "reference", lambda r: None),
    ("fingerprint, 5,000-line template filled, us (500 ms)", ("BM_FillTemplate5000", TIME), 500000.0, "time", "< 1",
     lambda r: r < 1.0),
    ("PC program start to the start frame, us", ("BM_ProgramStartToStartFrame", TIME),
     ("BM_Floor_ReadShippedDefinition", TIME), "time", "reference", lambda r: None),
    ("main window, every tab of 100 tabs x 30 widgets built, shown and painted, us (1 s)",
     ("BM_BuildEveryTab100x30", TIME), 1000000.0, "time", "< 1", lambda r: r < 1.0),
    ("main window, tabs of the 100 built that were painted", ("BM_BuildEveryTab100x30", "painted_tabs"), 100.0,
     "time", "1", lambda r: r == 1.0),
    ("main window, 100 tabs x 30 widgets built against reading that definition, us",
     ("BM_BuildEveryTab100x30", TIME), ("BM_Floor_ParseDefinition100x30", TIME), "time", "reference",
     lambda r: None),
    ("plotter screen, 8 x 100,000 points shown and zoomed with replot, us (100 ms)",
     ("BM_ScreenShowCurvesAndZoom", TIME), 100000.0, "time", "< 1", lambda r: r < 1.0),
    ("plotter screen, 8 x 100,000 points shown and zoomed against a bare QwtPlot with the same curves, us",
     ("BM_ScreenShowCurvesAndZoom", TIME), ("BM_Floor_BareQwtPlotSameCurves", TIME), "time", "<= 1.5",
     lambda r: r <= 1.5),
    ("plotter screen, 8 x 100,000 points shown and zoomed against QPainter polylines on a QImage, us",
     ("BM_ScreenShowCurvesAndZoom", TIME), ("BM_Floor_PolylineOnImage", TIME), "time", "reference", lambda r: None),
    ("plotter updateCurves, 8 x 100,000 samples, us (200 ms)",
     ("BM_PlotterUpdateCurves8x100k", TIME), 200000.0, "time", "< 1", lambda r: r < 1.0),
    ("plotter updateCurves, 8 x 100,000 samples against building the same Qwt point data alone, us",
     ("BM_PlotterUpdateCurves8x100k", TIME), ("BM_Floor_BuildQwtPointData8x100k", TIME), "time", "reference",
     lambda r: None),
    ("soft-oscilloscope tab, one poll tick with a scripted backend, us (10 ms)",
     ("BM_SoftOsciPollTick", TIME), 10000.0, "time", "< 1", lambda r: r < 1.0),
    ("soft-oscilloscope tab, GUI thread blocked by fetching and plotting 8 x 10,000 samples, us (2 s)",
     ("BM_SoftOsciFetchBlocksGui8x10k", TIME), 2000000.0, "time", "< 1", lambda r: r < 1.0),
    ("soft-oscilloscope tab, that fetch against the backend's readDataLog of the recording alone, us",
     ("BM_SoftOsciFetchBlocksGui8x10k", TIME), ("BM_Floor_ReadDataLogAlone8x10k", TIME), "time", "reference",
     lambda r: None),
    ("trending tab, one tick (read, append, redraw) at 1,000 rows of 8 channels against the read alone, us",
     ("BM_TrendingTick1000Rows", TIME), ("BM_Floor_TrendingReadAlone8Channels", TIME),
     "time", "reference", lambda r: None),
    ("trending tab, one tick at 10,000 rows of 8 channels against the read alone, us",
     ("BM_TrendingTick10000Rows", TIME), ("BM_Floor_TrendingReadAlone8Channels", TIME),
     "time", "reference", lambda r: None),
    ("trending tab, one tick at 172,800 rows of 8 channels, us (250 ms)",
     ("BM_TrendingTick172800Rows", TIME), 250000.0, "time", "< 1", lambda r: r < 1.0),
    ("trending tab, one tick at 172,800 rows of 8 channels against the read alone, us",
     ("BM_TrendingTick172800Rows", TIME), ("BM_Floor_TrendingReadAlone8Channels", TIME),
     "time", "reference", lambda r: None),
    ("trending tab, one tick at 172,800 rows of 8 channels on the shown tab with its paint, us (250 ms)",
     ("BM_TrendingTickPainted172800Rows", TIME), 250000.0, "time", "< 1", lambda r: r < 1.0),
    ("trending tab, bytes held per recorded row of 8 channels at 172,800 rows (floor: 8 doubles and a stamp)",
     ("BM_TrendingTick172800Rows", "bytes_per_row"), 72.0, "time", "reference", lambda r: None),
    ("trending auto-save, 600 s of 8 channels appended to the CSV, us (50 ms)",
     ("BM_TrendingAutoSave600s", TIME), 50000.0, "time", "< 1", lambda r: r < 1.0),
    ("trending auto-save, that append against a plain QFile append of the same bytes, us",
     ("BM_TrendingAutoSave600s", TIME), ("BM_Floor_PlainAppendOfTheAutoSaveBytes", TIME),
     "time", "reference", lambda r: None),
    ("main window, Connect to the first values shown against the connection sequence and first poll alone, us",
     ("BM_ConnectToFirstValuesShown", TIME), ("BM_Floor_ConnectionSequenceAndFirstPoll", TIME), "time", "reference",
     lambda r: None),
    ("data log CSV export, 10^6 rows x 8 channels, B/s (floor: QFile write of the same bytes)",
     ("BM_CsvExportDataLog1Mx8", RATE), ("BM_Floor_QFileWriteOfTheCsvBytes", RATE), "rate", ">= 0.1",
     lambda r: r >= 0.1),
    ("data log CSV export, 10^6 rows x 8 channels, us (3 s)", ("BM_CsvExportDataLog1Mx8", TIME), 3000000.0,
     "time", "< 1", lambda r: r < 1.0),
    ("EEPROM segment flush with its second copy (region 2), us", ("BM_EepromSegmentFlushWithCopy", TIME),
     ("BM_Floor_EepromSingleWrite", TIME), "time", "<= 2.2", lambda r: r <= 2.2),
    ("status indicator, 1,000 polls changing every bit, us (1 ms a poll)", ("BM_StatusPollsEveryBitChanging1000", TIME),
     1000000.0, "time", "< 1", lambda r: r < 1.0),
    ("status indicator, 1,000 unchanged polls against 1,000 changing every bit, us",
     ("BM_StatusPollsUnchanged1000", TIME), ("BM_StatusPollsEveryBitChanging1000", TIME), "time", "reference",
     lambda r: None),
    ("status indicator, LED pictures set in 1,000 unchanged polls",
     ("BM_StatusPollsUnchanged1000", "led_loads_per_1000_polls"), 0.0, "excess", "0", lambda r: r == 0),
    ("recipe translator, 4,000-entry recipe to CSV on the GUI thread, us (floor: convRcpBinToCsv of libgpf.so)",
     ("BM_RecipeTranslatorBinToCsv4000", TIME), ("BM_Floor_GpfConvRcpBinToCsv4000", TIME), "time", "<= 1.5",
     lambda r: r <= 1.5),
    ("recipe translator, 4,000-entry recipe to CSV on the GUI thread, us (1 s)", ("BM_RecipeTranslatorBinToCsv4000", TIME),
     1000000.0, "time", "< 1", lambda r: r < 1.0),
    ("parameter write from a CSV file, 3,800 writes through a device that answers at once, writes/s",
     ("BM_WriteFromCsv3800", "writes_per_s"), ("BM_Floor_Writes3800", "writes_per_s"), "rate", "reference",
     lambda r: None),
    ("parameter write from a CSV file, writes until a Cancel pressed at the 5th is seen (next refresh: 12)",
     ("BM_WriteFromCsv3800", "cancel_seen_after_writes"), 12.0, "time", "<= 1", lambda r: r <= 1.0),
    ("parameter dump of 3,800 parameters against the CSV writer alone, us", ("BM_Dump3800", TIME),
     ("BM_Floor_CsvWriter3800", TIME), "time", "<= 2", lambda r: r <= 2.0),
    ("demo backend, poll of a 500-parameter tab against the same lookups in a bare item model, us",
     ("BM_DemoPoll500Parameters", TIME), ("BM_Floor_BareModelLookups500", TIME), "time", "reference",
     lambda r: None),
    ("demo backend, poll of a 500-parameter tab, us (20 ms)", ("BM_DemoPoll500Parameters", TIME), 20000.0,
     "time", "< 1", lambda r: r < 1.0),
    ("demo backend, 500-tick transfer against a bare QTimer of the same period and count, us",
     ("BM_DemoTransfer500Ticks", TIME), ("BM_Floor_QTimer500Ticks", TIME), "time", "<= 1.1",
     lambda r: r <= 1.1),
    ("demo backend, 500-tick transfer, us (5 s)", ("BM_DemoTransfer500Ticks", TIME), 5000000.0, "time",
     "0.9 .. 1.1", lambda r: abs(r - 1.0) <= 0.1),
    ("demo backend, 500-tick transfer, % of a core (floor: the bare QTimer)",
     ("BM_DemoTransfer500Ticks", "cpu_percent"), ("BM_Floor_QTimer500Ticks", "cpu_percent"), "excess",
     "< 2 points", lambda r: r < 2.0),
    ("system ready, 1 module, s (2 s)", ("BM_StartToSystemReady1Module", "ready_s"), 2.0, "time", "< 1",
     lambda r: r < 1.0),
    ("system ready, 8 modules, s (8 s)", ("BM_StartToSystemReady8Modules", "ready_s"), 8.0, "time", "< 1",
     lambda r: r < 1.0),
    ("network step, 1 module, s (floor: its SDO round trips on the wire and through the hub)",
     ("BM_StartToSystemReady1Module", "network_step_s"), ("BM_StartToSystemReady1Module", "network_floor_s"),
     "time", "<= 3", lambda r: r <= 3.0),
    ("network step, 8 modules, s (floor: its SDO round trips on the wire and through the hub)",
     ("BM_StartToSystemReady8Modules", "network_step_s"), ("BM_StartToSystemReady8Modules", "network_floor_s"),
     "time", "<= 3", lambda r: r <= 3.0),
    ("module data step, 1 module, s (floor: its SDO round trips on the wire and through the hub)",
     ("BM_StartToSystemReady1Module", "mdf_step_s"), ("BM_StartToSystemReady1Module", "mdf_floor_s"),
     "time", "<= 3", lambda r: r <= 3.0),
    ("module data step, 8 modules, s (floor: its SDO round trips on the wire and through the hub)",
     ("BM_StartToSystemReady8Modules", "mdf_step_s"), ("BM_StartToSystemReady8Modules", "mdf_floor_s"),
     "time", "<= 3", lambda r: r <= 3.0),
    ("module data transfers, 1 module, s (the download less its timers and pauses; floor: its SDO round "
     "trips)",
     ("BM_StartToSystemReady1Module", "mdf_transfer_s"), ("BM_StartToSystemReady1Module", "mdf_transfer_floor_s"),
     "time", "<= 3", lambda r: r <= 3.0),
    ("module data transfers, 8 modules, s (the download less its timers and pauses; floor: its SDO round "
     "trips)",
     ("BM_StartToSystemReady8Modules", "mdf_transfer_s"), ("BM_StartToSystemReady8Modules", "mdf_transfer_floor_s"),
     "time", "<= 3", lambda r: r <= 3.0),
    ("idle ctrl_generator with its CAN line, wake-ups/s of all its threads",
     ("BM_IdleCtrlGeneratorWithItsCanLine", "wake_ups_per_s"), 0.0, "excess", "< 100", lambda r: r < 100.0),
    ("idle ctrl_generator with 1 module, system ready, whole process, % of a core",
     ("BM_IdleCtrlGeneratorOneModuleReady", "cpu_percent"), 0.0, "excess", "< 1", lambda r: r < 1.0),
    ("idle ctrl_generator with 1 module, system ready, wake-ups/s of all its threads",
     ("BM_IdleCtrlGeneratorOneModuleReady", "wake_ups_per_s"), 0.0, "excess", "< 100", lambda r: r < 100.0),
]


def main(paths):
    runs = {}
    crashed = set()
    errors = set()
    messages = {}  # benchmark run name -> its error message
    for path in paths:
        if path.endswith(".crashed"):
            with open(path, encoding="utf-8") as handle:
                crashed.update(line.strip().split("/")[0] for line in handle if line.strip())
            continue
        try:
            with open(path, encoding="utf-8") as handle:
                data = json.load(handle)
        except (OSError, ValueError):
            continue
        for entry in data.get("benchmarks", []):
            name = entry["name"].split("/")[0]
            if entry.get("error_occurred"):
                errors.add(name)
                messages[entry["name"]] = entry.get("error_message", "")
                continue
            if entry.get("run_type") == "aggregate":
                continue
            runs.setdefault(name, []).append(entry)
    failed = False

    header = ("path", "project", "floor", "ratio", "goal", "met")
    lines = []
    for path, (name, field), floor, kind, goal, test in ROWS:
        project = figure(runs, name, field)
        base = floor if isinstance(floor, float) else figure(runs, floor[0], floor[1])
        if isinstance(floor, float) and project is None:
            base = None
        ratio = None
        if project is not None and base is not None:
            if kind == "excess":
                ratio = project - base
            elif base > 0:
                ratio = project / base
        names = [name] + ([] if isinstance(floor, float) else [floor[0]])
        broken = next((word for word, bad in (("crashed", crashed), ("error", errors))
                       if any(n in bad and n not in runs for n in names)), None)
        if broken:
            failed = True
            lines.append([path, broken if project is None else f"{project:.4g}",
                          broken if base is None else f"{base:.4g}", broken, goal, "no"])
            continue
        cells = [path,
                 "-" if project is None else f"{project:.4g}",
                 "-" if base is None else f"{base:.4g}",
                 "-" if ratio is None else (f"{ratio:+.2f}" if kind == "excess" else f"{ratio:.2f}"),
                 goal,
                 "-" if ratio is None or test(ratio) is None else ("yes" if test(ratio) else "no")]
        lines.append(cells)
    print_table(header, lines)

    # Ratios the benchmarks form themselves (counters named "ratio..."), so
    # that none of the run's ratios goes unseen.
    own = []
    for name in sorted(runs):
        for entry in runs[name]:
            for counter, value in sorted(entry.items()):
                if counter.startswith("ratio") and isinstance(value, (int, float)):
                    own.append([name, counter, f"{value:.3g}"])
    if own:
        print()
        print_table(("benchmark", "counter", "ratio"), own)
    # Every benchmark that ended with an error, also those without a row of
    # the table: none of them may go unseen.
    if messages:
        failed = True
        print()
        print_table(("benchmark that ended with an error", "message"),
                    [[name, message] for name, message in sorted(messages.items())])
    return 1 if failed else 0


def print_table(header, lines):
    widths = [max(len(str(row[i])) for row in [header] + lines) for i in range(len(header))]
    for row in [header] + lines:
        print("  ".join(str(cell).ljust(widths[i]) for i, cell in enumerate(row)).rstrip())


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
