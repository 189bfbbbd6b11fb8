#pragma once
// The host's one JSON reader and writer. Everything the host reads or writes as JSON, on the wire
// and on disk, goes through these headers:
//   json_value.hpp   Value, Number, Object: the value tree (member order kept)
//   json_reader.hpp  Reader, parse, ReadOptions, Error: strict reading
//   json_writer.hpp  Writer, to_text, append_f64/f32/string: compact and pretty writing
//   json_record.hpp  field tables for records; decode, decode_value, encode, to_value
// nlohmann::json may hold arbitrary values in tests and benchmarks (tests/support/json_nlohmann.hpp converts), but its dump()
// is never the wire format.
#include "core/json_reader.hpp"
#include "core/json_record.hpp"
#include "core/json_value.hpp"
#include "core/json_writer.hpp"
