#pragma once
// How to write a step machine on this library's frame.
//
// A step machine is a member of FTPSessionClass, `void ExecuteXxxSteps(const QString& line, int code)`, entered in
// the machine table of step_dispatch.cpp under its session type. ParseCommandBuffer calls it with every reply line
// (without CR LF) and its code; the local NOOP reply "200 NOOP command successful." reaches it the same way.
//
// The shape, one switch over the steps (compare step names ignoring case), each case a few lines:
//
//   void FTPSessionClass::ExecuteXxxSteps(const QString& line, int code)
//   {
//       if (!AcceptsLine(line, ReplyFilter::Dash))        // or ReplyFilter::Space, as the machine's table says
//           return;
//       switch (HandleLogonHead(line, code)) {            // full sessions only: CONNECT, USER, PASS
//       case LogonHead::Handled: return;
//       case LogonHead::LoggedOn: <first job step>; return;
//       case LogonHead::NotMine: break;
//       }
//       switch (HandleDataConnectionStep(line, code)) {   // PASV, NOTPASV, PORT
//       case DataStep::Handled: return;
//       case DataStep::Ready: SendTransferCommand("LIST", "LIST", "..."); return;
//       case DataStep::NotMine: break;
//       }
//       const QString step = CurrentFTPStep.toUpper();
//       if (step == "TYPE") return StartDataConnectionOn200(line, code);
//       if (step == "LIST") return HandleDownloadReply(line, code, "LISTEND");
//       if (step == "LISTEND") { if (code != 200) return FailWithReply(line);
//                                if (WaitForTransferEnd("LISTEND") == TransferWait::Done) SendQuit("...");
//                                return; }
//       if (step == "QUIT") return HandleQuit("The file list has been transferred.");
//       FailUnknownStep();
//   }
//
// Helpers for the steps many machines share (ftp_session.h lists them): SendTransferType / SendAsciiType send the
// TYPE step; StartDataConnectionOn200 is a TYPE or LOOP step that opens the data connection; HandleOpenStart is an
// open session's START; HandleFileLoopHead is the log-on, CWD and LOOP head of a machine that works through the
// file list name by name, and NextFileOrQuit its step after each name; HandleDownloadReply, FinishDownload and
// HandleStoreReply answer the transfer replies; RunSharedSteps runs the steps a machine's full and open forms
// share (a `bool run...(line, code, bool* handled)` function) and ends with the form's own ending.
//
// Rules every machine keeps:
//  - move between steps only through NextFTPStep; "NOOP" as the command runs the next step at once (nested), so
//    call it as the last action of a step;
//  - end a full session through EndFTPSession (HandleQuit, FailWithReply, FailUnknownStep), an open-session command
//    through CompleteOpenCommand on success; return right after ending;
//  - send transfer commands with SendTransferCommand, which empties the data socket's transfer state; on the
//    server's 150 or 125 reply call OnTransferStarted (an upload starts sending only then);
//  - a download or listing goes on only when WaitForTransferEnd says Done (the 226 reply and the data connection's
//    close both seen), then CommitDownload puts a downloaded file in place; the wait's NOOP may still be unanswered
//    then, and the session itself holds the next command until its answer comes;
//  - a STOR's replies go through HandleStoreReply and a download's end through FinishDownload, which take the one
//    verdict of transfer_outcome.cpp (success needs the bytes): no machine judges a transfer complete by itself;
//  - names that come from a server listing go into a command or a local path only when platform::IsSafeComponent accepts them.
#include "ftp/ftp_session.h"
