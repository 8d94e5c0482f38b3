/*
 * Builds the fallback text for each message number, indexed by position in one array. The table is
 * built on the first call of BuiltInMessages and kept for the rest of the process. Message 48
 * appends the product web site at run time, so the entries are std::wstring values rather than
 * constant views.
 */
#include "common/messages/builtin_messages.h"

#include "common/product_constants.h"

namespace {

// U+2026 (…), U+2019 (’) and U+00A0 (no-break space) are part of the texts, as are the leading
// and trailing blanks.
std::array<std::wstring, kMessageCount> MakeBuiltInMessages() {
  // Each entry's position is its message number. The trailing "// 10", "// 20" and later markers
  // confirm the count at every tenth entry. Adjacent literals with no comma between them are
  // joined into one entry, as in messages 39, 49, 52 and 57. A dropped comma therefore merges two
  // messages and shifts every later number. The same text under two numbers, as in 37 and 40 or 44
  // and 45, still gives two separate messages. The list fills all 64 slots, 0 to 63.
  return {
      L"Failed to initialize Web Browser",
      L" Connecting to Korvantis server",
      L" Patcher is already running.",
      L" Korvantis client is already running.",
      L" Merging Files: ",
      L" Receiving from Server List...",
      L" Creating Client file List...",
      L" Comparing List...",
      L" Comparison completed. Executing Update.",
      L" Comparison completed. Let\u2019s Play Korvantis!",
      L"Calculating Total Size...",  // 10
      L"File list Sorting...",
      L"Updating Files:\u00A0 ",
      L"Failed to Download ",
      L"Loading files onto memory",
      L"Moving Files to relevant folder.",
      L"Data size of Pack and Header Size... ",
      L"Creating and Allocating files...",
      L"Downloading Files\u2026.. : ",
      L"Data Loading is failed...\u00A0 ",
      L"Copy Files for Packing...",  // 20
      L"Merging Source Files and Downloaded files ",
      L"Comparing file list only ",
      L"Start updating Korvantis Client\u2026..",
      L"Korvantis Updating is completed",
      L"Start Client Offline updating",
      L"Failed to read ini file",
      L"Failed to initialize Manager",
      L"CRC Information is broken",
      L"Cannot find the relevant folder for the program ",
      L"Retrieved List is empty",  // 30
      L"Calculating File Size\u2026..",
      L"Initializing Patcher\u2026..",
      L"Failed to connect Server",
      L"Decoding Patch.ID password",
      L"Please wait, sub Patcher is not closed",
      L"Failed to update",
      L"Updating is canceled",
      L"New version is found. Do you want to update now?",
      L"Your Korvantis client is latest version. Do you really want to start recovery "
      L"function?",
      L"Updating is canceled",  // 40
      L"Can't run Korvantis game client",
      L"Can't find correct version information. Do you want to start recovery function?",
      L"Login Server Connecting is Failed",
      L"Login Server connection is failed, please try again",
      L"Login Server connection is failed, please try again",
      L"Account or Password is not correct. please try again",
      L"Please enter your Account and Password ",
      L"Sorry, you are not activated beta tester.\n Please check " +
          std::wstring(product::kWebSite),
      L"Now Korvantis Server is offline for maintenance, \nplease check korvantis website "
      L"New&Update notices!",
      L"PatchInfo is Not Found.\nPlease Korvantis Program ReInstall!",  // 50
      L"Patcher Config File is Invalid\nPlease Korvantis Program ReInstall!",
      L"The current version does not support auto patch process.Please go to Korvantis "
      L"homepage and download the full client version.",
      L"Remember ID",
      L"ID",
      L"Password",
      L"Lower Version",
      L"The transaction has been requested by illegal or unauthorized method. Please check "
      L"your system settings.",
      L"The required field(XXX) was missing. Please enter all required fields and try again.",
      L"The ID or password you entered is incorrect.",
      L"Your account has been blocked from using service. If you have any question for this "
      L"problem, Please contact our customer service.",  // 60
      L"The internal system error(s) have been occurred. Please try again after a while.",
      L"News could not be loaded. They will appear when the connection is back.",
      L"The update could not be verified: the server offers files its publisher did not sign. "
      L"Nothing unsigned was applied. Please try again later.",
  };
}

}  // namespace

// The function-local static is initialised once, even when several threads call it first at the
// same time.
const std::array<std::wstring, kMessageCount>& BuiltInMessages() {
  // Allocated and never deleted, so the texts stay readable during static destruction.
  static const auto* const table =
      new std::array<std::wstring, kMessageCount>(MakeBuiltInMessages());
  return *table;
}
