#pragma once
// The screen catalogue: every scene and panel state of the game, driven by the
// scripts in content/catalogue/ with fixed seeds, captured as PNG files with a
// contact sheet, and checked by the layout check (host/layout_check.h).
//
// A catalogue script is a headless play script (host/script_runner.h) with a few
// more commands:
//
//   capture SCENE/STATE      renders the frame, writes SCENE-STATE.png and checks it
//   culture NAME             labels and numbers follow this culture from now (de-DE)
//   sign-in NAME             signs in on the sign-in scene with a new account of that name
//   pref-int KEY N / pref-string KEY TEXT    a stored preference of the device
//   db-set PATH JSON         writes to the game's database ("{uid}" is the player's id);
//                            a path with spaces in double quotes ("Users/{uid}/a key", with
//                            \" and \\ inside)
//   block-account            blocks the account of the last sign-in, as an operator does
//   tap-no-frame PATH        taps without running the frame after it (what that tap's own
//                            frame shows: a cover the next frame's scene change removes)
//   wait-interactable PATH [SECONDS]   runs frames until the control takes taps (for the
//                            reply of a service that answers in real time: a short link)
//   internet on|off          what the device reports as internet reachability
//   setting KEY VALUE        a game setting (content/settings.toml) for the rest of the script
//   version-file JSON        the version file the services serve from now (each script
//                            starts with the shipped content/server/version.json)
//
// Every script runs in an engine of its own with a fresh device and a fixed
// clock date; the game's services run in process, with their web endpoints on
// a loopback port.
#include <cstdint>
#include <string>
#include <vector>

#include "host/layout_check.h"

namespace tarvolo::catalogue {

struct CatalogueOptions {
    // Where the PNG files, contact-sheet.png and layout.txt go (created when missing).
    std::string outDir;
    // The scripts (every *.script, in name order); "" = content/catalogue.
    std::string scriptsDir;
    // Only the states whose name starts with this ("" = all); scripts without one do not run.
    std::string only;
    // Thumbnails across the contact sheet and their width (0 = no sheet).
    int sheetColumns = 10;
    int thumbWidth = 96;
};

struct CatalogueState {
    std::string name;  // "main/wheel-rest"
    std::string png;   // the file written
    std::vector<host::LayoutIssue> issues;
};

struct CatalogueRun {
    std::vector<CatalogueState> states;
    // Scripts that failed ("file: line N: why"); their states up to the failure are kept.
    std::vector<std::string> errors;
    // "scene/state element rule" for every issue, in order: the known-failures form.
    std::vector<std::string> issueLines() const;
};

// Runs the catalogue's scripts.
CatalogueRun runCatalogue(const CatalogueOptions& options);

// The PNG file name of a state ("main/wheel-rest" -> "main-wheel-rest.png").
std::string pngNameOf(const std::string& state);

}  // namespace tarvolo::catalogue
