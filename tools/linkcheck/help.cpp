// The manual page that --help prints. linkcheck.exe's speaks of the release
// folder it ships in (its reference, its example disc, cmd's words); the
// host's of the source tree.
#include "tools/linkcheck/linkcheck.h"

namespace linkcheck {

// Builds one manual page at compile time from adjacent raw string literals, with the Windows or
// the other wording spliced in by _WIN32. A directive inside a raw literal would be plain text, so
// the literal closes before each #ifdef and reopens after it, at times mid-sentence; line breaks
// and indentation next to the delimiters are printed as they stand. A const array has internal
// linkage by default, so other files reach it only through an earlier extern declaration. The
// example disc's numbers hang together: 18000 + 14440 + 22575 frames make ident 55015, which is
// leadout 55166 - 150 - 1.
const char kHelpText[] =
    R"help(NAME
    linkcheck - say what Ostrine Pelavo would make of a link file

SYNOPSIS
    linkcheck [-Werror] [--quiet] [--format=text|json]
              [--disc TRACKS | --image FILE | --toc TOC] FILE...
    linkcheck --play [--disc TRACKS | --image FILE | --toc TOC] [--for SECONDS]
              [--phase MS] [--then SECONDS FILE]... [--swap SECONDS DISC]...
              [--every-request] [--millisecond-steps]
              [-Werror] [--quiet] [--format=text|json] FILE...
    linkcheck --play --image FILE [--render OUT.wav|-] [--timeline OUT.svg] FILE
    linkcheck --ident [--disc TRACKS | --image FILE | --toc TOC]
    linkcheck --tracks [--json] --disc TRACKS | --image FILE | --toc TOC
    linkcheck --read-log LOG|-
    linkcheck --help

DESCRIPTION
    The program shows no message: a link file it cannot use is dropped without
    a word. linkcheck reads each FILE with the program's own parser and tells
    what the program would load: the ident (the disc's length in CD frames, 75
    to the second, also shown as minutes:seconds.frames), the disc name, and
    each command with its line number, for example

        12: play  track 1 0:00.00 -> track 2 0:00.00

    or why the file would be refused, in the form compilers use:

        FILE:LINE:COLUMN: error: play: start second missing (code 8, opcode 1, detail 3)

    Every section, key and command, with its numbers and what it does on a
    real drive, is in the link-file reference, )help"
#ifdef _WIN32
    R"help(linkfiles.txt in the folder of
    linkcheck.exe.
)help"
#else
    R"help(docs/linkfiles.md.
)help"
#endif
    R"help(
    LINE and COLUMN say where the parser stopped reading; two separators
    where a number should begin are told as such (the program takes the
    second as the end of an empty number). An ident one frame off the
    drive's report names the rule behind it: a rip of N frames is ident
    N - 1. FILE is taken as the program takes its command line: blanks ahead
    of it are skipped and one pair of surrounding double quotes is dropped.
    Bytes of a file or a path that are not printable text are written as
    \xNN.

    Warnings name what the program accepts silently but an author almost never
    means:
      - the command list ends early: a line that begins with a blank, a tab, a
        digit or a comment ends it, and command lines below it are never read;
      - a key under [cd] is never read, because a comment or blank-led line
        ends the search for keys above it;
      - a word that is no command ("resume"): the line is passed over;
      - a loop that can never play, because a track is 0;
      - a second above 59 or a frame above 74 in a position;
      - a number of 4294967296 or more, which wraps modulo 2^32;
      - a disc name or a command word cut at 255 bytes;
      - no ident, or ident 0: the file plays on any disc;
      - a quoted or blank-padded path;
      - digits after the numbers a command reads, which are ignored;
      - a wait that never ends: after a pause, a stop, an eject or a
        playpause that pauses, the player counts as paused and never asks
        the drive whether it has stopped;
      - a UTF-8 byte-order mark ahead of a section head on the first line;
      - with --disc, --image or --toc, a play, playtrack or loop whose stretch lies outside
        that disc: the drive refuses it as out of range, nothing plays, and
        such a loop ends at once (a loop refused for another reason, no disc
        or the door open, is asked again once a second).

OPTIONS
    -Werror
        Warnings are errors: a file with any is refused.
    -q, --quiet
        Print only problems (text form): no listing, and with --play no
        timeline, only a refusal.
    --format=text|json, --json
        The output form; text is the default. See JSON below.
    --play
        Also run the whole program on the simulated platform with the virtual
        CD drive, with FILE as its command line, and print a timeline: the
        virtual time, each command the player runs, and each request to the
        drive with its flags and packed addresses. The run ends with the
        program's quit command (WM_COMMAND 4) once the script has ended and no
        loop is active, or at the time limit.
    --disc TRACKS
        The disc in the virtual drive: track lengths parted by commas, each
        M:SS.FF, M:SS or a count of frames, for example
        --disc 4:00.00,3:12.40,5:01.00; "none" for an empty drive. By default
        the disc's length is the file's ident, in as many equal tracks as the
        highest track the file names (four minutes a track with no ident).
)help"
#ifdef _WIN32
    R"help(        linkcheck.exe given none of --disc, --image and --toc takes the
        disc inserted in the virtual drive (pelavodrive insert DISC) as
        --image, and says which it took; with no disc inserted it checks
        as above.
)help"
#endif
    R"help(        With or without --play, the file is checked against this disc as
        the program checks it: an ident that is not the disc's length as
        the drive reports it (the sum of these lengths) is an error (code 9)
        that gives both numbers.
    --image FILE
        The disc in the virtual drive is a rip: a CUE sheet with its BIN
        (little-endian), MOTOROLA (big-endian), WAVE or FLAC files (a FILE
        line naming a .flac is read as FLAC whatever its type word), or a
        lone .wav, .bin or .flac as a disc of one track. The file is checked
        against it as against --disc; its ident is the leadout minus the
        first track's start minus 1, as the drive reports it. Refusals and warnings name the file
        and the sheet's line and say what to do; a refused image is a usage
        error (status 2).
    --toc TOC
        The disc in the virtual drive is the one of this table of contents,
        for a disc one has only as a CD: "FIRST LAST LEADOUT OFFSET...", in
        frames with the 150-frame lead-in, one offset a track, as ripping
        tools and disc databases print it, for example
        --toc "1 3 55166 150 18150 32590".
    --render OUT.wav
        With --play and --image: write the audio that the drive puts out over
        the run, on the run's own clock, as a WAVE file (44.1 kHz, 16-bit
        stereo): the image's samples while the drive plays, silence while it
        is stopped or paused, so a second of the file is a second of the run.
        A play from A to B puts out the image's samples from A to B. "-"
        streams the WAVE to standard output with the sizes a streaming
        reader takes for "up to the end" (the listing and the errors then go
        to standard error), so an author can hear a link file:
)help"
#ifdef _WIN32
    R"help(            linkcheck --play --image disc.cue --render song.wav song.link
            start song.wav
)help"
#else
    R"help(            linkcheck --play --image disc.cue --render - song.link | aplay
)help"
#endif
    R"help(        On a terminal a long render shows its progress on standard error.
    --timeline OUT.svg
        With --play: draw the run as a plain SVG picture for a browser. Time
        runs across; the disc's tracks are bands up the side; each stretch
        the drive played is a line through them (dashed for a loop's
        replays); waits, delays and pauses are bars under the bands; each
        command is marked at its time with its line in FILE. Refusals are
        marked in red with their reason: a play the drive refused (once for
        a run of the same), a loop that ended on one, and a file the program
        drops at load (its code and why, across the empty chart). A long
        title is wrapped, and cut with "..." after three lines.
    --for SECONDS
        The time limit of --play in virtual seconds (default 14400, four
        hours, which no disc's play reaches). The run otherwise ends as the
        program would be left: its script ended, no loop active and the
        drive stopped (a play at the script's end plays out). A run the
        limit cuts says so on standard error, -q too, and exits with 3.
    --phase MS
        With --play: the file is loaded MS milliseconds (0 to 999, default
        0) into a second of the program's clock. The program's ticks move
        once a second, so a delay of D ticks lasts more than D/60 and at
        most D/60 + 1 seconds, depending on where in the second it begins:
        --phase 0 gives the commands after the start the longest end of
        that window, --phase 999 the shortest. The timeline's first line
        says which the run assumes (with --render -, on standard error).
    --then SECONDS FILE
        With --play: at SECONDS of the program's time, hand FILE to the
        running program as a second start of it does (the window gets the
        path; the program drops its script, not a loop or what the drive
        plays, and loads FILE). Repeatable: each at its time, in the order
        given at equal times. The listing tells the hand-off and the load.
    --swap SECONDS DISC
        With --play: at SECONDS, change the drive's disc as the drive tool's
        insert does: DISC is an image (a sheet, a WAVE or FLAC file, as
        --image takes), track lengths as --disc takes them, or none to take
        the disc out. What plays stops there. Repeatable, as --then; with
        --render each DISC is an image or none.
    --every-request
        With --play, list every request. Otherwise a pass that sends the same
        requests as the one before (a wait asking the drive whether it still
        plays, a loop replayed) is folded into the first: in text as "(the
        same again N times, to T)", in JSON as "repeat": N and "until": T on
        each request of the folded pass.
    --millisecond-steps
        With --play, step the simulation a millisecond at a time, a pass of
        the program's main loop each, as it runs. Otherwise the virtual
        clock jumps over passes that repeat the one before, to just before
        the next thing due (a delay's or a play's end, a hand-off, a swap, the
        limit): the listing, the render and the timeline are the same
        either way, and a long run takes a moment instead of a while.
    --ident
        Open the drive through the program's cd audio commands and print the
        ident= line for the disc in it, ready for a link file. The drive is
        the virtual one, holding the --disc, --image or --toc disc; without
        one, linkcheck.exe on Windows asks the machine's own drive (the
        virtual drive's inserted disc once pelavodrive has installed it);
        for an image whose sheet has a TITLE (or PERFORMER) a name= line
        follows.
    --tracks
        Print the table of the --image, --toc or --disc disc: each track's
        number, audio or data, start (minutes:seconds.frames and frames
        from the disc's start, lead-in included) and length as the drive
        reports it (for the last track also what the disc holds, one frame
        more), the leadout, the ident= line, the sheet's title and catalog,
        the table of contents as --toc and MusicBrainz take it (for a
        CD-Extra, MusicBrainz takes the audio session alone, its leadout
        11400 frames before the data track: a musicbrainz= line gives it),
        and the MCI media identity ("info cdaudio identity"). --json gives
        one object: {"disc", "title", "catalog", "tracks": [{"number",
        "audio", "start", "length", "ripLength"}], "leadout", "ident", "toc",
        "musicbrainzToc", "identity"}.
    --read-log LOG
        List the virtual drive's log, the JSON lines its driver writes to
        the file that PELAVO_VDRIVE_LOG names, as --play lists the requests
        of its run: each request with its time, device, message, flags,
        positions in the device's time format and the drive's answer; a run
        of the same request as "(the same again N times, to T)"; the
        driver's notes as "T the drive: NOTE". Each line is listed as soon
        as it is read: with - the log comes on standard input, and a log
        fed through a pipe while a program plays is listed as it grows
        (scripts/pelavo-wine --log). A line that is none of the driver's is
        said on standard error with its line number (exit status 1).
    -h, --help
        Print this page.
    --version
        Print the release version (the one in the properties of every file
        of the release).

JSON
    One object per file, each on its own line:
      {"file": F, "loaded": true|false,
       "status": {"code": C, "opcode": O, "word": W, "detail": D, "line": L,
                  "column": K},
       "ident": N, "name": S,
       "commands": [{"line": L, "word": "play", "opcode": 1,
                     "numbers": [n1, n2, n3, n4, n5, n6, n7, n8]}, ...],
       "diagnostics": [{"line": L, "column": K,
                        "severity": "warning"|"error", "message": M}, ...]}
    status is the parser's: code 0 loaded, 6 no [commands] section (also for
    a file that cannot be read, and for a device, a pipe or a console, which
    the program never reads), 7 larger than 16 MiB (refused unread), 8 syntax
    error, 9 refused by the disc check (with a disc given); opcode and detail
    as the parser left them, 0 when it wrote none; word the command word of
    that opcode (null for 0). "commands" is empty when the parser refuses the
    file. Line 0 in a diagnostic is the file as a whole. With --play the
    object also has
      "requests": [{"ms": T, "device": D, "msg": M, "flags": F,
                    "from"|"to"|"item"|"track"|"format": ..., "result": E,
                    "return": R}, ...]
    one object per request to the drive, times in virtual milliseconds from
    the start of the program, fields present when the request carries them;
    among them, at their times, {"ms": T, "event": "hand-off", "file": F}
    for --then, {"ms": T, "event": "swap", "disc": D} for --swap, and
    {"ms": T, "event": "cut", "limit": L} where the time limit cut the run.

EXIT STATUS
    0   every file would be loaded
    1   a file would be refused (with -Werror: or has a warning)
    2   a usage error, or a file that cannot be read (with the reason)
    3   --play: a run was cut at the time limit (--for) before it ended

EXAMPLES
)help"
#ifdef _WIN32
    R"help(    In the folder of linkcheck.exe, whose examples\tones.cue (with
    tones.flac) is the disc of examples\tones.link:
        linkcheck examples\*.link
        linkcheck -Werror --quiet song.link
        linkcheck --image examples\tones.cue examples\tones.link
        linkcheck --play --disc 4:00.00,3:12.40,5:01.00 examples\voyage.link
        linkcheck --format=json --play --disc 0:10.05 examples\sea.link
        linkcheck --tracks --image examples\tones.cue
        linkcheck --play --image examples\tones.cue --render tones.wav --timeline tones.svg examples\tones.link
        pelavodrive insert examples\tones.cue
        linkcheck --ident
        linkcheck examples\tones.link
)help"
#else
    R"help(    linkcheck examples/*.link
    linkcheck -Werror --quiet song.link
    linkcheck --play --disc 4:00.00,3:12.40,5:01.00 examples/voyage.link
    linkcheck --format=json --play examples/sea.link
    linkcheck --ident --image voyage.cue
    linkcheck --tracks --image voyage.cue
    linkcheck --read-log requests.jsonl
    linkcheck --play --image voyage.cue --render voyage.wav \
              --timeline voyage.svg examples/voyage.link

    Test discs whose samples say where they are come from discgen
    (build/host/tools/discgen/discgen --help), for example
        discgen --tracks 4:00.00,3:12.40,5:01.00 --ident 55015 --title "A Long Voyage" voyage
)help"
#endif
    ;

} // namespace linkcheck
