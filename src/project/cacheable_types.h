// Which entity and tree-node types the binary model cache keeps (one flag per STEP type code);
// the revision comparison asks the same table.
#pragma once

inline constexpr int cacheable_type_table_size = 1118;

// False for codes outside the table.
bool is_cacheable_type(int type_code);
