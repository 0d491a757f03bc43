#include "sim_agent.h"

namespace lumart::testing {

Application* app = nullptr;
std::unique_ptr<AppDelegate> delegate;

SimAgent::SimAgent() { desktop.trusted = true; }

SimAgent::~SimAgent() {
    delegate.reset();
    app = nullptr;
}

void SimAgent::addReader() {
    desktop.addApplication({kReaderPID, std::string(kReaderBundle), std::string(kReaderName)});
    desktop.addWindow(kReaderPID, kReaderFrame, 0, std::string(kReaderName));
    desktop.bringToFront(kReaderPID);
}

AppDelegate& SimAgent::launch() {
    runApplication(desktop.platform(), app, delegate);
    return *delegate;
}

AppDelegate& SimAgent::initOnly() {
    app = &desktop;
    delegate = std::make_unique<AppDelegate>(desktop.platform());
    return *delegate;
}

}  // namespace lumart::testing
