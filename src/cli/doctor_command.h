#pragma once
// drumlo-cli doctor: the USB checks for a programmer that does not answer.

namespace CLI {
class App;
}

namespace drumlo::cli {

void addDoctorCommand(CLI::App& app);

}  // namespace drumlo::cli
