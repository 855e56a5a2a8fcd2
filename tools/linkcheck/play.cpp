// --play: pelavo.exe started as a simulated process on the virtual drive. An
// observer runs on every millisecond of the virtual clock: it takes the
// drive's new requests, notes the load, each command the player runs and the
// end of the script, and posts the quit command when the run is over.
#include "tools/linkcheck/play.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>

#include "app/app.h"
#include "cdaudio/cdaudio.h"
#include "cdaudio/device.h"
#include "cdaudio/request.h"
#include "cddrive/fold.h"
#include "player/player.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/linkcheck/render.h"
#include "tools/linkcheck/stepping.h"
#include "tools/linkcheck/timeline.h"
#include "tools/linkcheck/toc.h"
#include "tools/linkcheck/tracks.h"
#include "tools/simrun/program.h"

namespace linkcheck {

namespace {

using cddrive::LogEntry;

constexpr uint64_t kQuitGraceMs = 10'000;
// The render is put out a second of the run at a time: no request can reach
// back before the time of the tick that puts it out.
constexpr uint64_t kRenderStepMs = 1000;
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// "600 s", "2.5 s".
std::string SecondsText(uint64_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03llu",
                      static_cast<unsigned long long>(ms % 1000));
        text += fraction;
        while (text.back() == '0')
            text.pop_back();
    }
    return text + " s";
}

// A pass's key: its requests' keys in order. A pass repeats whole, however
// many requests it holds: to the folding it is one key.
std::string PassKey(const std::vector<LogEntry>& pass) {
    if (pass.size() == 1) return cddrive::RequestKey(pass.front());
    std::string key;
    for (const LogEntry& entry : pass)
        key += cddrive::RequestKey(entry);
    return key;
}

// One line of the timeline, or the requests of one pass with how often the
// same pass came again right after it.
struct Item {
    uint64_t ms = 0;
    std::string text;           // a note or a command; empty for requests
    std::string json;           // an event from outside, as the JSON form names it
    std::vector<LogEntry> pass; // the requests, as first sent
    std::vector<LogEntry> last; // their latest repetition
    uint64_t repeat = 0;
};

class Session {
  public:
    Session(const CheckedFile& file, const PlaySettings& settings, std::string title)
        : file(file), settings(settings), title(std::move(title)),
          started(std::chrono::steady_clock::now()) {
        folded.longest = 1;
    }

    bool StartRender(const std::vector<uint32_t>& disc);

    void Tick();
    void BeforeStepRequest();
    void OnEvent(const RunEvent& event);
    void Finish(int exitCode);
    PlayRun Result() const;

    std::vector<uint32_t> trackStart; // the disc the timeline draws
    uint32_t leadout = 0;

  private:
    void Hook();
    void Drain();
    void Note(uint64_t ms, std::string text);
    void NoteEvent(uint64_t ms, std::string text, std::string json, std::string mark);
    void NoteLoad();
    const CheckedFile& LoadedFile();
    std::string LoadOutcome(const CheckedFile& loaded, bool first);
    bool EventsDone() const;
    std::string StillGoing() const;
    void NoteCommand(uint64_t ms);
    void NoteScriptEnd(uint64_t ms);
    void NoteLoop();
    void MarkRefusedPlay(const LogEntry& play);
    void MarkLoopEnded(const LogEntry& play);
    void QuitWhenDone(uint64_t now);
    void ForceQuitIfStuck(uint64_t now);
    std::string CommandAt(const ScriptPlayer& player) const;
    const Command* CommandOf(const ScriptPlayer& player) const;
    void Render(uint64_t now, bool last);
    void Progress(uint64_t now);
    void RecordTick();
    void HandOff(const RunEvent& event);
    void Swap(const RunEvent& event);
    bool MayJump() const;
    void JumpAhead(uint64_t now);

    const CheckedFile& file;
    const PlaySettings& settings;
    const std::string title; // of the timeline's picture: the file and its disc
    std::vector<Item> items;
    cddrive::Folder folded; // the passes, each one key
    PlayRun run;
    size_t messagesSeen = 0;
    size_t loads = 0;                     // open-link requests the program has handled
    const CheckedFile* current = nullptr; // the file of the script the player runs
    size_t eventsFired = 0;
    // The files in the order the program is handed them: a hand-off during
    // start-up comes before the program's own file.
    std::vector<const CheckedFile*> handed;
    bool ownHanded = false;
    bool accepted = false;
    bool lengthSeen = false;
    LogEntry length; // the latest request for the disc's length
    const ScriptPlayer* labeledPlayer = nullptr;
    const ScriptCommand* labeledCursor = nullptr;
    bool scriptEnded = false;
    bool quitPosted = false;
    uint64_t quitMs = 0;
    bool forcedQuit = false;
    uint64_t lastTickMs = 0;
    bool loopActive = false;               // a loop was active at the latest look
    bool refusalNoted = false;             // the loop's current run of refused plays is told
    const LogEntry* refusedPlay = nullptr; // the latest play, when the drive refused it
    LogEntry latestPlay;
    std::unique_ptr<Renderer> renderer;
    uint64_t renderedMs = 0;
    std::chrono::steady_clock::time_point started, shown;
    bool progressShown = false;
    std::vector<TimelineMark> marks;
    uint32_t markedRefusal = 0; // the error of the latest refusal marked, 0 once a play is taken
    uint32_t markedRefusalLine = 0; // and the line of the command it was marked against
    // What the latest tick saw, for the next tick's record.
    PassPattern passes;
    size_t itemsSeen = 0;
    uint64_t repeatsSeen = 0, passesSeen = 0, callsSeen = 0;
    size_t messagesLogged = 0;
    PlayerState playerSeen = kInitialPlayerState;
    const ScriptCommand* cursorSeen = nullptr;
};

const ScriptCommand* Cursor() {
    return Player.currentPlayer ? Player.currentPlayer->cursor : nullptr;
}

// The player's state as its passes read it; a delay's readings of the clock
// are time, not state.
bool SamePlayerState(const PlayerState& a, const PlayerState& b) {
    return a.paused == b.paused && a.waiting == b.waiting && a.delaying == b.delaying &&
           a.looping == b.looping && a.loopRetrying == b.loopRetrying &&
           a.loopRefusedMs == b.loopRefusedMs && a.deviceOpen == b.deviceOpen &&
           a.currentPlayer == b.currentPlayer && a.delayStartMs == b.delayStartMs &&
           a.delaySeconds == b.delaySeconds;
}

// CdDispatch is a plain function pointer, so its stand-in finds the session here.
Session* running = nullptr;
DispatchOperation originalDispatch = nullptr;

// Every request of a command that the player runs goes through CdDispatch.
int32_t WatchedDispatch(const char* device, const char* command, RequestBlock* request,
                        BlockHandle registry) {
    if (running) running->BeforeStepRequest();
    return originalDispatch(device, command, request, registry);
}

void Session::Hook() {
    if (!CdDispatch || CdDispatch == WatchedDispatch) return;
    originalDispatch = CdDispatch;
    CdDispatch = WatchedDispatch;
}

void Session::Note(uint64_t ms, std::string text) {
    std::vector<cddrive::FoldOut> out;
    cddrive::Flush(folded, out); // the passes' counts are the items' already
    Item item;
    item.ms = ms;
    item.text = std::move(text);
    items.push_back(std::move(item));
}

// The requests since the last look, as one pass; folded into the pass before
// when they are the same.
void Session::Drain() {
    const std::vector<LogEntry>& log = sim::MciLog();
    if (log.empty()) return;
    std::vector<LogEntry> pass(log.begin(), log.end());
    sim::ClearMciLog();
    for (const LogEntry& entry : pass) {
        if (entry.message == cddrive::kPlay) {
            latestPlay = entry;
            refusedPlay = entry.result != 0 ? &latestPlay : nullptr;
            MarkRefusedPlay(entry);
        }
        if (entry.message == cddrive::kStatus && HasItem(entry) &&
            entry.item == cddrive::kItemLength) {
            length = entry;
            lengthSeen = true;
        }
    }
    std::vector<cddrive::FoldOut> out;
    if (!settings.everyRequest) cddrive::Take(folded, PassKey(pass), pass.front().ms, out);
    if (!settings.everyRequest && out.empty()) {
        items.back().last = std::move(pass);
        items.back().repeat = folded.run.repeats;
        return;
    }
    Item item;
    item.ms = pass.front().ms;
    item.pass = std::move(pass);
    items.push_back(std::move(item));
}

// The file of the latest load: the loads come in the order the files were handed.
const CheckedFile& Session::LoadedFile() {
    if (!ownHanded) {
        handed.push_back(&file);
        ownHanded = true;
    }
    return loads <= handed.size() ? *handed[loads - 1] : file;
}

// A refusal of the first file is the file's error; a hand-off's is told.
std::string Session::LoadOutcome(const CheckedFile& loaded, bool first) {
    accepted = false;
    if (!loaded.parsed)
        return "load: refused by the parser: " +
               RefusalText(loaded.status, MissingNumberWhy(loaded));
    accepted = true;
    if (loaded.ident == 0) return "load: ident 0, any disc: accepted";
    std::string named =
        "the file names " + std::to_string(loaded.ident) + " (" + LengthText(loaded.ident) + ")";
    // The program asks for the length in minutes, seconds and frames.
    bool answered = lengthSeen && length.result == 0 && length.timeFormat == cddrive::kFormatMsf;
    uint32_t frames = answered ? static_cast<uint32_t>(MsfFrames(length.value)) : 0;
    if (answered && frames == loaded.ident)
        return "load: the drive reports " + std::to_string(frames) +
               " frames, the file's ident: accepted";
    accepted = false;
    std::string refusal =
        answered ? "the disc check refuses the file: the drive reports " + std::to_string(frames) +
                       " frames (" + LengthText(frames) + "), " + named + " (code 9)" +
                       OneFrameRule(loaded.ident, frames)
                 : "the disc check refuses the file: the drive cannot tell its disc's length (" +
                       MciErrorText(lengthSeen ? length.result : 0) + "), " + named + " (code 9)";
    if (first) {
        run.refused = true;
        run.refusal = refusal;
    }
    return "load: " + refusal;
}

// The open-link request is handled in one go; its requests are drained by now.
void Session::NoteLoad() {
    const std::vector<sim::MessageRecord>& messages = sim::MessageLog();
    for (; messagesSeen < messages.size(); ++messagesSeen) {
        const sim::MessageRecord& message = messages[messagesSeen];
        if (message.message != WM_COMMAND || message.wParam != CmdOpenLink || message.sent)
            continue;
        ++loads;
        const CheckedFile& loaded = LoadedFile();
        std::string outcome = LoadOutcome(loaded, &loaded == &file);
        if (&loaded != &file) outcome = "load of " + loaded.argument + outcome.substr(4);
        Note(message.at, outcome);
        if (!accepted)
            marks.push_back(
                {message.at, 0, 0,
                 "file dropped at load (code " +
                     std::to_string(loaded.parsed ? LoadWrongDisc : loaded.status.code) + ")",
                 "the program drops the file at " + outcome, true});
        // The program drops the script it ran: what follows is the new file's.
        current = &loaded;
        lengthSeen = false;
        scriptEnded = false;
        labeledPlayer = nullptr;
        labeledCursor = nullptr;
    }
}

const Command* Session::CommandOf(const ScriptPlayer& player) const {
    size_t index = 0;
    for (const ScriptCommand* command = player.script->firstCommand;
         command && command != player.cursor; command = command->next)
        ++index;
    const CheckedFile& running = current ? *current : file;
    return index < running.commands.size() ? &running.commands[index] : nullptr;
}

std::string Session::CommandAt(const ScriptPlayer& player) const {
    const Command* command = CommandOf(player);
    if (!command) return "a command the file does not hold";
    return std::to_string(command->line) + ": " + CommandText(*command);
}

// The player moves its cursor before it sends anything for a command.
void Session::NoteCommand(uint64_t ms) {
    const ScriptPlayer* player = Player.currentPlayer;
    if (!player || !player->cursor) return;
    if (player == labeledPlayer && player->cursor == labeledCursor) return;
    labeledPlayer = player;
    labeledCursor = player->cursor;
    Note(ms, CommandAt(*player));
    if (const Command* command = CommandOf(*player))
        marks.push_back({ms, command->line, command->opcode, command->word, CommandText(*command)});
}

bool DrivePlays() {
    return sim::MciMode() == cddrive::kModePlay;
}

void Session::NoteScriptEnd(uint64_t ms) {
    if (!accepted || scriptEnded || Player.currentPlayer) return;
    scriptEnded = true;
    Note(ms, Player.looping ? "script ended; its loop goes on"
             : DrivePlays() ? "script ended; the drive plays on to its stretch's end"
                            : "script ended");
}

// What became of a loop whose play the drive refused: out of range, the loop
// ends; any other refusal, it is asked again a second later, told once a run.
void Session::NoteLoop() {
    if (loopActive && refusedPlay) {
        std::string error = MciErrorText(refusedPlay->result);
        if (!Player.looping && refusedPlay->result == cddrive::kErrOutOfRange) {
            Note(refusedPlay->ms, "loop ended: the drive refuses its stretch (" + error +
                                      "): it lies outside the disc");
            MarkLoopEnded(*refusedPlay);
        } else if (Player.looping && !refusalNoted)
            Note(refusedPlay->ms, "loop: the drive refuses its play (" + error +
                                      "), asked again no sooner than " + SecondsText(kLoopRetryMs) +
                                      " later");
        refusalNoted = Player.looping;
    }
    if (!refusedPlay) refusalNoted = false;
    refusedPlay = nullptr;
    loopActive = Player.looping;
}

// The command that asked for a stretch last: a refused play is its (a loop's
// replays the loop's).
const TimelineMark* LatestStretchCommand(const std::vector<TimelineMark>& marks) {
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark)
        if (mark->line != 0 && !mark->refusal &&
            (mark->opcode == OpPlay || mark->opcode == OpPlayTrack || mark->opcode == OpLoop ||
             mark->opcode == OpPlayPause))
            return &*mark;
    return nullptr;
}

// A play the drive refused, on the timeline with the error's words: once for
// a run of the same refusal (a loop asked again each second).
void Session::MarkRefusedPlay(const LogEntry& play) {
    if (play.result == 0) {
        markedRefusal = 0;
        return;
    }
    const TimelineMark* asker = LatestStretchCommand(marks);
    const uint32_t line = asker ? asker->line : 0;
    if (play.result == markedRefusal && line == markedRefusalLine) return;
    markedRefusal = play.result;
    markedRefusalLine = line;
    std::string words = MciErrorWords(play.result);
    std::string label = (asker ? asker->word + " " : std::string("play ")) + "refused" +
                        (words.empty() ? "" : ": " + words);
    marks.push_back({play.ms, line, asker ? asker->opcode : 0, label,
                     "the drive refuses the play: " + MciErrorText(play.result) +
                         (words.empty() ? "" : ", " + words) +
                         (asker ? " (" + asker->text + ")" : ""),
                     true});
}

// A loop that ended on its refused play: at once when that was its first.
void Session::MarkLoopEnded(const LogEntry& play) {
    auto refusal = std::find_if(marks.rbegin(), marks.rend(), [&](const TimelineMark& mark) {
        return mark.refusal && mark.ms == play.ms;
    });
    if (refusal == marks.rend()) return;
    auto loop = std::find_if(refusal, marks.rend(), [](const TimelineMark& mark) {
        return mark.line != 0 && !mark.refusal && mark.opcode == OpLoop;
    });
    bool atOnce = loop != marks.rend() && loop->line == refusal->line && play.ms <= loop->ms + 2;
    std::string words = MciErrorWords(play.result);
    refusal->word = std::string(atOnce ? "loop ended at once" : "loop ended") +
                    (words.empty() ? "" : ": " + words);
    refusal->text = "the loop ends: " + refusal->text;
}

// A program that does not close after its quit command is stopped by its
// main loop's own way out, so that the run still ends.
void Session::ForceQuitIfStuck(uint64_t now) {
    if (forcedQuit || now < quitMs + kQuitGraceMs) return;
    forcedQuit = true;
    Note(now, "the program has not closed " + SecondsText(kQuitGraceMs) +
                  " after its quit command: WM_QUIT posted");
    PostQuitMessage(0);
}

// Every hand-off and swap has come, and each hand-off's file is loaded.
bool Session::EventsDone() const {
    size_t handOffs = 0;
    for (const RunEvent& event : settings.events)
        handOffs += event.kind == RunEvent::Kind::HandOff;
    return eventsFired == settings.events.size() && loads == 1 + handOffs;
}

// What a run the limit cuts still had going on.
std::string Session::StillGoing() const {
    if (loads == 0) return "before the file was loaded";
    if (Player.looping) return "a loop still active";
    if (Player.currentPlayer) return "the script still running";
    if (DrivePlays()) return "the drive still playing";
    return EventsDone() ? "" : "a hand-off or swap still to come";
}

void Session::QuitWhenDone(uint64_t now) {
    if (quitPosted) return ForceQuitIfStuck(now);
    if (!MainWindow) return;
    // As the program's window stays while the drive plays on, so does the run.
    bool done =
        loads > 0 && EventsDone() && !Player.currentPlayer && !Player.looping && !DrivePlays();
    if (!done && now < settings.limitMs) return;
    quitPosted = true;
    quitMs = now;
    std::string why =
        !accepted ? "no script to play" : "the script has ended and no loop is active";
    if (!done) {
        std::string still = StillGoing();
        why =
            "time limit of " + SecondsText(settings.limitMs) + (still.empty() ? "" : ", " + still);
        run.cut = true;
        run.cutNote = "the run was cut at the time limit of " + SecondsText(settings.limitMs) +
                      (still.empty() ? "" : ", " + still) + "; --for SECONDS sets the limit";
        marks.push_back({now, 0, 0, "cut at the limit", why});
    }
    Note(now, "quit (WM_COMMAND 4): " + why);
    if (run.cut)
        items.back().json = "{\"ms\": " + std::to_string(now) +
                            ", \"event\": \"cut\", \"limit\": " + std::to_string(settings.limitMs) +
                            "}";
    PostMessageA(MainWindow, WM_COMMAND, CmdQuit, 0);
}

// What came from outside, after the requests made before it.
void Session::NoteEvent(uint64_t ms, std::string text, std::string json, std::string mark) {
    Drain();
    Note(ms, std::move(text));
    items.back().json = std::move(json);
    marks.push_back({ms, 0, 0, std::move(mark), items.back().text});
}

void Session::OnEvent(const RunEvent& event) {
    ++eventsFired;
    if (event.kind == RunEvent::Kind::HandOff) return HandOff(event);
    Swap(event);
}

// As a second start: the copy started now finds the window and hands the path over.
void Session::HandOff(const RunEvent& event) {
    uint64_t now = sim::Elapsed();
    // The program hands itself its file once it has made its registry.
    if (!ownHanded && AppRegistry) {
        handed.push_back(&file);
        ownHanded = true;
    }
    handed.push_back(&event.file);
    NoteEvent(now, "hand-off (--then): a second start gives the program " + event.argument,
              "{\"ms\": " + std::to_string(now) +
                  ", \"event\": \"hand-off\", \"file\": " + JsonString(event.argument) + "}",
              "hand-off");
    int code = simrun::RunPelavo(event.argument);
    if (code != 0) Note(sim::Elapsed(), "the second start ended with " + std::to_string(code));
}

// As the drive tool's insert and eject: the disc changes at once, and what
// the drive played of the old one ends there.
void Session::Swap(const RunEvent& event) {
    uint64_t now = sim::Elapsed();
    cddrive::Drive& drive = sim::CdDrive();
    if (cddrive::ModeAt(drive, now) == cddrive::kModePlay && !drive.played.empty())
        drive.played.back().until = now;
    std::string what;
    if (event.eject) {
        sim::RemoveDisc();
        what = "the disc is taken out";
    } else if (event.tocGiven) {
        cddrive::InsertToc(drive, event.toc);
        what = event.argument + " goes in: " + DiscText(DiscOfToc(event.toc));
    } else {
        sim::InsertDisc(event.disc);
        what = DiscText(event.disc) + " goes in";
    }
    if (renderer) renderer->ChangeDisc(now, event.image);
    NoteEvent(now, "swap (--swap): " + what,
              "{\"ms\": " + std::to_string(now) + ", \"event\": \"swap\", \"disc\": " +
                  JsonString(event.eject ? "none" : event.argument) + "}",
              "swap");
    if (!drive.trackStart.empty()) {
        trackStart = drive.trackStart;
        leadout = drive.leadout;
    }
}

// A tick comes before each pass's idle step: what the last pass did is all
// in by now, and it happened at the time of the tick before.
void Session::Tick() {
    uint64_t now = sim::Elapsed();
    Hook();
    Drain();
    NoteLoad();
    NoteCommand(lastTickMs);
    NoteLoop();
    NoteScriptEnd(lastTickMs);
    QuitWhenDone(now);
    lastTickMs = now;
    if (renderer && now >= renderedMs + kRenderStepMs) Render(now, false);
    RecordTick();
    JumpAhead(now);
    sim::At(sim::Elapsed() + 1, [this] { Tick(); });
}

void Session::RecordTick() {
    TickRecord record;
    uint64_t repeats = items.empty() ? 0 : items.back().repeat;
    bool sameItem = items.size() == itemsSeen && repeats >= repeatsSeen;
    record.passes = sim::PeekCount() - passesSeen;
    record.calls = sim::PlatformCalls() - callsSeen;
    record.repeats = sameItem ? repeats - repeatsSeen : 0;
    record.changed = !sameItem || sim::MessageLog().size() != messagesLogged ||
                     !SamePlayerState(Player, playerSeen) || Cursor() != cursorSeen;
    passes.Add(record);
    itemsSeen = items.size();
    repeatsSeen = repeats;
    passesSeen = sim::PeekCount();
    callsSeen = sim::PlatformCalls();
    messagesLogged = sim::MessageLog().size();
    playerSeen = Player;
    cursorSeen = Cursor();
}

// Passes that only ask the drive how it stands change nothing in it; nor do
// passes that send nothing. A fault set for the n-th request counts them.
// Listing every request leaves passes with requests unfolded, so that only
// the passes that send nothing repeat.
bool Session::MayJump() const {
    if (settings.millisecondSteps) return false;
    if (sim::MessagesDue(sim::CurrentProcess())) return false;
    for (const cddrive::Fault& fault : sim::CdDrive().faults)
        if (fault.nth != 0) return false;
    if (items.empty() || !items.back().text.empty()) return true;
    for (const LogEntry& entry : items.back().pass)
        if (entry.message != cddrive::kStatus) return false;
    return true;
}

// While the passes repeat, the clock moves on by whole passes to just short
// of the next change, and the listing counts the passes it went past.
void Session::JumpAhead(uint64_t now) {
    size_t period = passes.Period();
    if (period == 0 || !MayJump()) return;
    uint64_t until = NextChangeAt(now);
    until = std::min(until, quitPosted ? quitMs + kQuitGraceMs : settings.limitMs);
    uint64_t count = JumpPasses(now, until, period);
    uint64_t jump = count * period;
    if (count == 0 || !sim::JumpTo(now + jump)) return;
    uint64_t repeats = count * passes.RepeatsIn(period);
    if (repeats > 0 && cddrive::CountAgain(folded, repeats, folded.run.lastMs + jump)) {
        Item& item = items.back();
        item.repeat = folded.run.repeats;
        for (LogEntry& entry : item.last)
            entry.ms += jump;
        repeatsSeen = item.repeat;
    }
    lastTickMs = now + jump;
}

bool Session::StartRender(const std::vector<uint32_t>& disc) {
    if (!settings.render || !settings.image || disc.empty()) return true;
    renderer =
        std::make_unique<Renderer>(*settings.image, *settings.render, settings.renderSeekable);
    if (renderer->Start(run.renderError)) return true;
    renderer.reset();
    return false;
}

// A render that cannot go on (a full disc, a reader gone) stops; the run goes on.
void Session::Render(uint64_t now, bool last) {
    const std::vector<cddrive::Stretch>& played = sim::CdDrive().played;
    bool fine = last ? renderer->Finish(played, now, run.renderError)
                     : renderer->Advance(played, now, run.renderError);
    renderedMs = now;
    if (!fine) {
        run.renderReadFault = renderer->ReadFault();
        renderer.reset();
    }
    Progress(now);
}

// "render: 12:34 of the run, 126 MB" on one line of a terminal, kept fresh.
void Session::Progress(uint64_t now) {
    if (!settings.progress || !renderer) return;
    auto wall = std::chrono::steady_clock::now();
    if (wall - started < std::chrono::seconds(1) || wall - shown < kProgressEvery) return;
    shown = wall;
    progressShown = true;
    char line[96];
    std::snprintf(line, sizeof line, "\rrender: %llu:%02llu of the run, %llu MB ",
                  static_cast<unsigned long long>(now / 60000),
                  static_cast<unsigned long long>(now / 1000 % 60),
                  static_cast<unsigned long long>(renderer->Written() * 4 >> 20));
    *settings.progress << line << std::flush;
}

// Called inside the pass, before the command's first request is sent.
void Session::BeforeStepRequest() {
    Drain();
    NoteLoad();
    NoteCommand(sim::Elapsed());
    NoteLoop();
    loopActive = loopActive || Player.looping; // a loop command, about to play
}

void Session::Finish(int exitCode) {
    Drain();
    run.exitCode = exitCode;
    uint64_t end = sim::Elapsed();
    Note(end, "program ended, exit code " + std::to_string(exitCode));
    if (renderer) Render(end, true);
    if (progressShown) *settings.progress << "\r\033[K" << std::flush;
    if (settings.drawTimeline)
        run.svg = DrawTimeline(marks, sim::CdDrive().played, trackStart, leadout, end, title);
}

std::string RepeatedJson(const LogEntry& entry, uint64_t repeat, uint64_t until) {
    std::string json = cddrive::ToJson(entry);
    if (repeat == 0) return json;
    json.pop_back();
    return json + ", \"repeat\": " + std::to_string(repeat) +
           ", \"until\": " + std::to_string(until) + "}";
}

// A pause the drive refuses (262) that the listing says in words, once a
// run each: the loop's pass (after a mode reply that is not play) or a pause
// command on a drive that is not playing.
const char* RefusedPauseNote(const std::vector<LogEntry>& pass, size_t i, bool& loopTold,
                             bool& commandTold) {
    const LogEntry& entry = pass[i];
    if (entry.message != cddrive::kPause || entry.result != cddrive::kErrHardware) return nullptr;
    const bool loopPass = i > 0 && pass[i - 1].message == cddrive::kStatus &&
                          pass[i - 1].item == cddrive::kItemMode &&
                          pass[i - 1].value != cddrive::kModePlay;
    bool& told = loopPass ? loopTold : commandTold;
    if (told) return nullptr;
    told = true;
    return loopPass ? kLoopPauseNote : kPauseNote;
}

PlayRun Session::Result() const {
    PlayRun result = run;
    bool loopPauseTold = false, pauseTold = false;
    for (const Item& item : items) {
        if (!item.json.empty()) result.requests.push_back(item.json);
        if (!item.text.empty()) {
            result.timeline.push_back(TimeText(item.ms) + " " + item.text);
            continue;
        }
        for (size_t i = 0; i < item.pass.size(); ++i) {
            result.timeline.push_back("  " + cddrive::ToText(item.pass[i]));
            if (const char* note = RefusedPauseNote(item.pass, i, loopPauseTold, pauseTold))
                result.timeline.push_back(std::string("  ") + note);
            result.requests.push_back(
                RepeatedJson(item.pass[i], item.repeat, item.repeat ? item.last[i].ms : 0));
        }
        if (item.repeat) result.timeline.push_back(AgainText(item.repeat, 1, item.last.back().ms));
    }
    return result;
}

// The program's ticks are whole seconds: where in a second a delay begins
// decides how long it lasts, and the run assumes one place for its start.
std::string PhaseText(uint32_t phaseMs) {
    return "phase " + std::to_string(phaseMs) + " ms: the file is loaded " +
           std::to_string(phaseMs) +
           " ms into a second of the program's clock, so a delay among its first "
           "commands lasts " +
           (phaseMs < 500 ? "near the longest of its window" : "near the shortest of its window") +
           " (--phase 0 to 999 chooses)";
}

// What the run plays on, and for how long at most.
std::string PlayHeader(const CheckedFile& file, const PlaySettings& settings,
                       const std::vector<uint32_t>& disc) {
    std::string header = "play: " + DiscText(disc);
    if (settings.tocGiven) header = "play: " + settings.discName + ": " + DiscText(disc);
    if (!settings.discGiven && !settings.tocGiven)
        header += file.ident == 0 ? ", the file names no disc (--disc gives one)"
                  : file.ident > cddrive::kMaxLengthsTotal
                      ? ", since no drive holds a disc of the file's ident"
                      : ", the file's ident in equal tracks (--disc gives the real ones)";
    return header + "; time limit " + SecondsText(settings.limitMs) + "; " +
           PhaseText(settings.phaseMs);
}

} // namespace

std::string DiscText(const std::vector<uint32_t>& tracks) {
    if (tracks.empty()) return "no disc";
    uint32_t total = 0;
    std::string lengths;
    for (uint32_t frames : tracks) {
        lengths += (lengths.empty() ? "" : ", ") + LengthText(frames);
        total += frames;
    }
    return "a disc of " + std::to_string(tracks.size()) +
           (tracks.size() == 1 ? " track (" : " tracks (") + lengths + "; " +
           std::to_string(total) + " frames)";
}

std::vector<uint32_t> DefaultDisc(const CheckedFile& file) {
    int32_t highest = 1;
    for (const Command& command : file.commands)
        if (command.opcode == OpPlay || command.opcode == OpPlayTrack || command.opcode == OpLoop)
            highest = std::max({highest, command.numbers[0], command.numbers[4]});
    uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(highest), cddrive::kMaxTracks);
    if (file.ident == 0) return std::vector<uint32_t>(count, cddrive::Frames(4, 0, 0));
    if (file.ident > cddrive::kMaxLengthsTotal) return {};
    count = std::min(count, file.ident);
    std::vector<uint32_t> tracks(count, file.ident / count);
    tracks.back() += file.ident % count;
    return tracks;
}

std::vector<uint32_t> DiscOf(const CheckedFile& file, const PlaySettings& settings) {
    if (settings.tocGiven) return DiscOfToc(settings.toc);
    return settings.discGiven ? settings.disc : DefaultDisc(file);
}

// A fresh program with the run's disc in the drive. A table of contents goes
// in as it is, lead-in and data tracks and all.
void FreshDrive(const PlaySettings& settings, const std::vector<uint32_t>& disc) {
    simrun::ResetProgram();
    if (settings.tocGiven)
        cddrive::InsertToc(sim::CdDrive(), settings.toc);
    else if (!disc.empty())
        sim::InsertDisc(disc);
}

PlayRun PlayFile(const CheckedFile& file, const PlaySettings& settings) {
    std::vector<uint32_t> disc = DiscOf(file, settings);
    FreshDrive(settings, disc);
    sim::SetTickStart(settings.tickStart);
    const std::string where = settings.tocGiven ? settings.discName + ": " : "";
    Session session(file, settings, file.argument + " on " + where + DiscText(disc));
    if (!session.StartRender(disc)) return session.Result();
    running = &session;
    session.trackStart = sim::CdDrive().trackStart;
    session.leadout = sim::CdDrive().leadout;
    sim::At(0, [&session] { session.Tick(); });
    for (const RunEvent& event : settings.events)
        sim::At(event.ms, [&session, &event] { session.OnEvent(event); });
    // The load follows the minimise at once: the time it takes on a real
    // machine (the drive's driver loading) comes before the minimise here.
    if (settings.phaseMs > 0)
        sim::BeforeCall("SendMessageA", [ms = settings.phaseMs] { sim::Advance(ms); });
    session.Finish(simrun::RunPelavo(file.argument));
    running = nullptr;
    simrun::ResetProgram();

    PlayRun run = session.Result();
    run.timeline.insert(run.timeline.begin(), PlayHeader(file, settings, disc));
    return run;
}

DriveIdent ReadVirtualIdent(const std::vector<uint32_t>& disc) {
    simrun::ResetProgram();
    if (!disc.empty()) sim::InsertDisc(disc);
    DriveIdent ident = ReadDriveIdent();
    simrun::ResetProgram();
    return ident;
}

} // namespace linkcheck
