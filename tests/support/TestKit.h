// The test kit: what the suites, the fuzzers and the benchmarks share, all in the namespace
// morrowgate::testing. This header includes every part; a file that uses a few parts includes
// their headers alone and links their targets (tests/support/CMakeLists.txt).
//
//   header                    target                         what it is
//   Hex.h                     morrowgate_test_support        bytes as hex text and back
//   GoldenParcels.h           (header only)                  IGetClientAppInfo's parcels, byte
//                                                            for byte, as an API 30 peer sends
//   ParcelBytes.h             (header only; libbinder)       parcels as bytes and back
//   LogCapture.h              morrowgate_test_support        the lines the code logs, captured
//   QuietLog.h                morrowgate_test_support        a logger that keeps nothing
//   ScriptedAppInfoService.h  morrowgate_scripted_service    a client-app-info service whose
//                                                            answers a test scripts
//   RavlinkTestFixture.h      morrowgate_ravlink_fixture     a fixture on a reset host channel
//                                                            that fails on contract violations
//   ListenerFixture.h         morrowgate_listener_fixture    a listener on the host channel and
//                                                            a scripted service
//   ChildProcess.h            morrowgate_child_process       a program run as a child, its
//                                                            streams in pipes
//   Gate.h                    (header only)                  where test threads wait until
//                                                            the test opens it
//   Percentile.h              (header only)                  nearest-rank percentiles of
//                                                            sorted samples
//   Tally.h                   (header only)                  how the requests of a loaded
//                                                            run ended, counted by its senders
//
// The interposers (interposers/) replace another library's definitions, so each goes only into
// the executable that links it: morrowgate_counting_allocator (CountingAllocator.h),
// morrowgate_immediate_send and morrowgate_allocation_probe (AllocationProbe.h).
//
// The CMake scripts that compile or configure with a planted fault check the outcome with
// expect_outcome() of ExpectOutcome.cmake.
#pragma once

#include "ChildProcess.h"
#include "Gate.h"
#include "GoldenParcels.h"
#include "Hex.h"
#include "ListenerFixture.h"
#include "LogCapture.h"
#include "ParcelBytes.h"
#include "Percentile.h"
#include "QuietLog.h"
#include "RavlinkTestFixture.h"
#include "ScriptedAppInfoService.h"
#include "Tally.h"
