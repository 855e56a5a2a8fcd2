"""scripts/flac-cache: a rip's FLAC files decoded once into the cache, a sheet
written beside them, and the same samples as the rip's own WAVE files."""

import os
import stat
import struct
import subprocess
import wave

import pytest

SCRIPT = os.path.join(os.environ.get("PELAVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                      "scripts", "flac-cache")


def samples(first, count):
    """Stereo 16-bit samples that say where they are: left counts, right is its complement."""
    return b"".join(struct.pack("<hH", (first + i) % 32768, (~(first + i)) & 0xFFFF)
                    for i in range(count))


def write_wave(path, pcm, rate=44100, bits=16):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(pcm)


def wave_samples(path):
    with wave.open(str(path), "rb") as file:
        assert (file.getframerate(), file.getsampwidth(), file.getnchannels()) == (44100, 2, 2)
        return file.readframes(file.getnframes())


def encode(wav):
    subprocess.run(["flac", "-s", "-f", str(wav)], check=True)
    return wav.with_suffix(".flac")


def run(image, cache, path=None):
    env = dict(os.environ, PELAVO_CACHE=str(cache))
    if path is not None:
        env["PATH"] = path
    return subprocess.run([SCRIPT, str(image)], capture_output=True, text=True, env=env)


@pytest.fixture
def rip(tmp_path):
    """A rip of two tracks, one FLAC file a track, and the WAVE files it came from."""
    folder = tmp_path / "rip"
    folder.mkdir()
    tracks = [folder / "01 first.wav", folder / "02 second.wav"]
    write_wave(tracks[0], samples(0, 44100 + 300))
    write_wave(tracks[1], samples(44100 + 300, 30000))
    for track in tracks:
        encode(track)
    sheet = folder / "album.cue"
    sheet.write_text('FILE "01 first.flac" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                     'FILE "02 second.flac" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n')
    return sheet, tracks


def files_of(sheet):
    """The files a sheet names, each resolved against the sheet's folder."""
    names = []
    for line in open(sheet, encoding="utf-8-sig").read().splitlines():
        if line.strip().upper().startswith("FILE"):
            name = line.split('"')[1] if '"' in line else line.split()[1]
            names.append(os.path.normpath(os.path.join(os.path.dirname(sheet), name)))
    return names


def no_flac_path(tmp_path):
    """A PATH on which the flac tools fail: a run that needs them shows it."""
    bin_dir = tmp_path / "noflac"
    bin_dir.mkdir()
    for tool in ("flac", "metaflac"):
        fake = bin_dir / tool
        fake.write_text("#!/bin/sh\necho 'flac was run' >&2\nexit 99\n")
        fake.chmod(fake.stat().st_mode | stat.S_IEXEC)
    return f"{bin_dir}:{os.environ['PATH']}"


def test_a_sheet_of_flac_files_becomes_a_sheet_of_their_samples(rip, tmp_path):
    sheet, tracks = rip
    cache = tmp_path / "cache"
    first = run(sheet, cache)
    assert first.returncode == 0, first.stderr
    cached = first.stdout.strip()
    assert os.path.dirname(cached) == str(cache)
    for decoded, track in zip(files_of(cached), tracks):
        assert os.path.dirname(decoded) == str(cache)
        assert wave_samples(decoded) == wave_samples(track)
    text = open(cached).read()
    assert text.count(" WAVE\n") == 2 and "TRACK 02 AUDIO\n    INDEX 01 00:00:00" in text
    assert "2 of 2: decoding 02 second.flac" in first.stderr
    assert "holds" in first.stderr and "2 decoded file(s)" in first.stderr


def test_a_second_run_and_a_moved_copy_decode_nothing(rip, tmp_path):
    sheet, _ = rip
    cache = tmp_path / "cache"
    first = run(sheet, cache)
    assert first.returncode == 0, first.stderr
    # Moved elsewhere under other names: the same content, so the same cache.
    moved = tmp_path / "moved"
    os.rename(sheet.parent, moved)
    os.rename(moved / "02 second.flac", moved / "two.flac")
    (moved / "album.cue").write_text((moved / "album.cue").read_text().replace("02 second", "two"))
    without_flac = no_flac_path(tmp_path)
    for image in (moved / "album.cue",) * 2:
        again = run(image, cache, path=without_flac)
        assert again.returncode == 0, again.stderr
        assert "flac was run" not in again.stderr
        assert again.stderr.count("taken from the cache") == 2
        assert files_of(again.stdout.strip()) == files_of(first.stdout.strip())
    assert len(list(cache.glob("*.wav"))) == 2


def test_other_files_of_the_sheet_are_named_from_the_cache(tmp_path):
    folder = tmp_path / "mixed rip"
    folder.mkdir()
    write_wave(folder / "a.wav", samples(0, 20000))
    encode(folder / "a.wav")
    (folder / "b.bin").write_bytes(samples(20000, 588 * 10))
    sheet = folder / "mixed.cue"
    # A byte-order mark, CR LF and a bare name, as some tools write them.
    sheet.write_bytes(b"\xef\xbb\xbfFILE a.flac WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                      b'FILE "b.bin" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n')
    result = run(sheet, tmp_path / "cache")
    assert result.returncode == 0, result.stderr
    cached = result.stdout.strip()
    decoded, binary = files_of(cached)
    assert wave_samples(decoded) == wave_samples(folder / "a.wav")
    assert binary == str(folder / "b.bin")
    raw = open(cached, "rb").read()
    assert raw.count(b"\r\n") == 6 and b" BINARY\r\n" in raw


def test_a_lone_flac_gives_its_wave_and_a_sheet_without_flac_itself(tmp_path):
    write_wave(tmp_path / "lone.wav", samples(0, 5000))
    lone = encode(tmp_path / "lone.wav")
    cache = tmp_path / "cache"
    result = run(lone, cache)
    assert result.returncode == 0, result.stderr
    assert wave_samples(result.stdout.strip()) == wave_samples(tmp_path / "lone.wav")
    plain = tmp_path / "plain.cue"
    plain.write_text('FILE "lone.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
    other = run(plain, tmp_path / "other cache")
    assert (other.returncode, other.stdout.strip(), other.stderr) == (0, str(plain), "")
    assert not (tmp_path / "other cache").exists()


def test_a_damaged_flac_stops_the_run_with_the_tools_message(rip, tmp_path):
    sheet, _ = rip
    damaged = sheet.parent / "02 second.flac"
    data = bytearray(damaged.read_bytes())
    data[len(data) - 3000] ^= 0x04
    damaged.write_bytes(bytes(data))
    cache = tmp_path / "cache"
    result = run(sheet, cache)
    assert result.returncode == 1
    assert result.stdout == ""
    assert "02 second.flac: " in result.stderr and "ERROR" in result.stderr  # flac's own words
    assert "the rip is damaged" in result.stderr
    # The good track stays cached, nothing of the damaged one.
    assert [p.suffix for p in cache.iterdir()] == [".wav"]


@pytest.mark.parametrize("rate,bits,holds", [(48000, 16, "48000 Hz 16-bit"), (44100, 24, "44100 Hz 24-bit")])
def test_what_is_not_cd_audio_is_refused_before_decoding(tmp_path, rate, bits, holds):
    wav = tmp_path / "hi.wav"
    write_wave(wav, b"\x01" * (bits // 8) * 2 * 4000, rate=rate, bits=bits)
    flac = encode(wav)
    cache = tmp_path / "cache"
    result = run(flac, cache)
    assert result.returncode == 1
    assert holds in result.stderr and "needs 44.1 kHz 16-bit stereo" in result.stderr
    assert f"sox '{flac}' -r 44100 -b 16 -c 2" in result.stderr
    assert list(cache.iterdir()) == []
