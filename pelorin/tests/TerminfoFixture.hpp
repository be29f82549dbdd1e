// Terminal descriptions for tests, compiled with tic into a temporary
// directory that TERMINFO names for this process (and the programs it
// starts). The system's descriptions stay reachable after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace TerminfoFixture {

// Every description the tests use: one with all the renderer's capabilities
// and variants that each lack something.
inline const char *const sources =
    R"(pelorin-full|a terminal with every capability the renderer uses,
	am, xenl,
	cols#80, lines#24,
	bel=^G, clear=\E[H\E[2J, cr=\r,
	cub1=^H, cub=\E[%p1%dD, cuf1=\E[C, cuf=\E[%p1%dC,
	cuu1=\E[A, cuu=\E[%p1%dA, el=\E[K, flash=\E[?5h\E[?5l,
	nel=\r\n, ind=\n,
	kcub1=\EOD, kcuf1=\EOC, kcuu1=\EOA, kcud1=\EOB, kbs=^?,
	kdch1=\E[3~, khome=\EOH, kend=\EOF, knp=\E[6~, kpp=\E[5~,
	kent=\EOM, smkx=\E[?1h\E=, rmkx=\E[?1l\E>,
pelorin-noam|no automatic margins,
	am@, use=pelorin-full,
pelorin-noxenl|no newline glitch,
	xenl@, use=pelorin-full,
pelorin-nobell|no bells,
	bel@, flash@, use=pelorin-full,
pelorin-nokeypad|no keypad enter and no keypad mode,
	kent@, smkx@, rmkx@, use=pelorin-full,
pelorin-nolines|columns but no lines,
	lines@, use=pelorin-full,
pelorin-nonel|no newline capability,
	nel@, use=pelorin-full,
pelorin-cud|a parameterised down motion,
	cud=\E[%p1%dB, use=pelorin-full,
pelorin-single|single-step motions only,
	cub@, cuf@, cuu@, use=pelorin-full,
pelorin-noleft|no left motion,
	cub1@, cub@, use=pelorin-full,
pelorin-noel|no clear to end of line,
	el@, use=pelorin-full,
dumb|a capable terminal under the default name,
	use=pelorin-full,
)";

// The directory of the compiled descriptions; compiled once per process.
inline const std::string &directory() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/pelorin-terminfo-XXXXXX";
    const std::string d = ::mkdtemp(tmpl);
    const std::string src = d + "/descriptions.ti";
    std::ofstream(src) << sources;
    const std::string cmd = "tic -x -o " + d + " " + src + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
      ADD_FAILURE() << "tic failed";
    return d;
  }();
  return dir;
}

// Makes the descriptions reachable through TERMINFO.
inline void use() {
  ::setenv("TERMINFO", directory().c_str(), 1);
}

} // namespace TerminfoFixture
