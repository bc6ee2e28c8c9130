// Field 1.003 (CNT) of a Type-1 record: the list of the records that follow
// it in the transaction. Its first subfield holds "1" and the number of
// listed records; each further subfield holds a record's type and its IDC.
//
// The two editions the system writes differ only in how an IDC is spelled:
// the 2011 exports write it as a plain number ("4", "12"), the 2007
// transaction with at least two digits ("00", "04", "12").
#pragma once

#include <span>
#include <vector>

#include "tg/an2k/tagged_record.hpp"

namespace tg::an2k {

struct ContentEntry {
  int recordType = 0;
  int idc = 0;
};

enum class IdcSpelling {
  Plain,      // "%i"
  TwoDigits,  // "%02i"
};

std::vector<Items> An2k_ContentField(std::span<const ContentEntry> records, IdcSpelling spelling);

}  // namespace tg::an2k
