// The agent's one entry after its command line: the task the request names, with the settings
// it gives; the handset's tasks after the port is opened and the handset started up.

#include "ExitCodes.h"
#include "AgentApp.h"
#include "Offline.h"
#include "Stop.h"
#include "Tasks.h"

#include "conmgr/Transport.h"
#include "framework/Application.h"
#include "platform/VLComn.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace agent {

namespace {

int ExecuteTask(const Request& request, ServeEntry serve);

}  // namespace

int Execute(const Request& request, ServeEntry serve) {
    // The handset's tasks say their stop where they run (AgentApp::Run); the rest here.
    try {
        return ExecuteTask(request, serve);
    } catch (const Stopped& stop) {
        return SayStopped(stop);
    }
}

namespace {

int ExecuteTask(const Request& request, ServeEntry serve) {
    settings::UseLink(request.LinkGiven());
    if (!request.data.empty()) ::setenv("ZEDUDUZA_DATA", request.data.c_str(), 1);
    if (DataDirectoryPath().empty()) {
        std::fputs("zeduduza-agent: give the data directory (--data DIR or ZEDUDUZA_DATA): "
                   "neither HOME nor XDG_DATA_HOME is set\n",
                   stderr);
        return kExitFailed;
    }
    switch (request.task) {
    case Task::List: {
        std::optional<int> width = request.width;
        if (!width && !request.json) width = TerminalWidth();
        return ListTable(*request.family, request.table, std::cout, width, request.sort);
    }
    case Task::Import: {
        if (!DataDirectoryUsable()) return kExitFailed;
        ImportOptions options;
        options.asNew = request.asNew;
        return ImportFile(*request.family, request.input, request.format, options);
    }
    case Task::PcDelete: {
        if (!DataDirectoryUsable()) return kExitFailed;
        const OfflineScope offline;
        HandsetKnown();  // the handset last seen, if any, reads the rows as the switch form would
        AgentApp app(*request.family, request.options);
        return app.RunOnPcTable(*request.operation, request.SwitchLine());
    }
    case Task::Export: return ExportTable(*request.family, request.table, request.format, request.output);
    case Task::Backup: return Backup(request);
    case Task::Restore: return Restore(request);
    case Task::Sync: return RunOnline(request, [](AgentApp& app) { return app.GetFamily().sync(app); });
    case Task::Serve: return serve(request);
    case Task::Startup:
    case Task::Operation: break;
    }
    return RunOnline(request);
}

}  // namespace

int RunOnline(const Request& request, std::function<int(AgentApp&)> work, ProgressListener listener) {
    const auto device = settings::Port();
    if (!device) {
        std::fputs("zeduduza-agent: no handset device is set: give --port DEVICE (or set ZEDUDUZA_PORT)\n", stderr);
        return kExitFailed;
    }
    // What can be found without the handset is found before the port is opened: a data
    // directory the mirror cannot be written in, an item file that is not there.
    if (!DataDirectoryUsable()) return kExitFailed;
    if (request.operation == OP_MODIFY && request.options.input != "-" && ::access(request.options.input.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "zeduduza-agent: cannot open %s: %s\n", request.options.input.c_str(), std::strerror(errno));
        return kExitFailed;
    }
    std::fprintf(stderr, "connecting to %s\n", device->c_str());
    // A handset that does not identify itself gets no tables opened in its name.
    bool online = false;
    CurrentPhone().GetPhoneInfo(online, nullptr);
    if (!online && StopRequested()) StopHere("nothing done, the handset was still starting up", "run it again");
    if (!online) {
        const std::string reason = ToUtf8(conmgr::LastErrorText());
        std::fprintf(stderr, "zeduduza-agent: no handset at %s: %s\n", device->c_str(),
                     reason.empty() ? "it did not identify itself" : reason.c_str());
        return kExitFailed;
    }

    // The library reads the switch line as its command line, as the suite's window gives it.
    std::vector<std::string> words{"zeduduza-agent"};
    std::istringstream switches(request.SwitchLine());
    for (std::string word; switches >> word;) words.push_back(word);
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    AgentApp app(*request.family, request.options);
    app.SetWork(std::move(work));
    app.ListenProgress(std::move(listener));
    const int code = framework::RunApplication(app, static_cast<int>(argv.size()), argv.data());
    return app.StoppedAtStart() ? StopExit() : code;
}

}  // namespace agent
