// Holds the three descriptions of the cloud's tables against each other: the hosted migrations
// (their information_schema.columns, as `run` writes them), zentimo-cloud's tables
// (`zentimo-cloud schema`) and the pages' column map (web/core/sync/columns.ts). Any table or
// column that one lacks, or whose type or nullability differs, is an "ERROR:" line; agreement is
// one "PASS:" line. Exits 1 on any difference.
//   node schema_agreement.mjs COLUMNS_JSON ZENTIMO_CLOUD_PROGRAM
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import ts from "typescript";

const [columnsJson, cloudProgram] = process.argv.slice(2);
if (!columnsJson || !cloudProgram) {
  console.error("usage: node schema_agreement.mjs COLUMNS_JSON ZENTIMO_CLOUD_PROGRAM");
  process.exit(2);
}

/** table -> column -> "type, null" or "type, not null" */
function described(entries) {
  const tables = new Map();
  for (const { table, column, type, nullable } of entries) {
    if (!tables.has(table)) tables.set(table, new Map());
    tables.get(table).set(column, `${type}, ${nullable ? "null" : "not null"}`);
  }
  return tables;
}

const migrations = described(JSON.parse(readFileSync(columnsJson, "utf8")) ?? []);

const cloud = described(
  JSON.parse(execFileSync(cloudProgram, ["schema"], { encoding: "utf8" })).flatMap((table) =>
    table.columns.map((column) => ({ table: table.name, column: column.name, type: column.type, nullable: column.nullable })),
  ),
);

// The map imports nothing, so its module alone, stripped of its types, can be loaded.
const mapSource = readFileSync(new URL("../../web/core/sync/columns.ts", import.meta.url), "utf8");
const mapModule = ts.transpileModule(mapSource, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } });
const { CLOUD_TABLES } = await import(`data:text/javascript;base64,${Buffer.from(mapModule.outputText).toString("base64")}`);
const pages = described(
  Object.entries(CLOUD_TABLES).flatMap(([table, { columns }]) => columns.map((column) => ({ table, ...column }))),
);

const errors = [];
for (const [name, other] of [
  ["zentimo-cloud", cloud],
  ["the pages' column map", pages],
]) {
  for (const table of new Set([...migrations.keys(), ...other.keys()])) {
    const want = migrations.get(table);
    const have = other.get(table);
    if (!want || !have) {
      errors.push(`table ${table} is ${want ? `missing in ${name}` : `in ${name} but not in the migrations`}`);
      continue;
    }
    for (const column of new Set([...want.keys(), ...have.keys()])) {
      const [wanted, had] = [want.get(column), have.get(column)];
      if (wanted === had) continue;
      if (!had) errors.push(`${table}.${column} (${wanted}) is missing in ${name}`);
      else if (!wanted) errors.push(`${table}.${column} (${had}) is in ${name} but not in the migrations`);
      else errors.push(`${table}.${column} is ${wanted} in the migrations but ${had} in ${name}`);
    }
  }
}

if (migrations.size === 0) errors.push("the migrations made no tables");
for (const error of errors) console.log(`ERROR: ${error}`);
if (errors.length > 0) process.exit(1);
const count = [...migrations.values()].reduce((sum, columns) => sum + columns.size, 0);
console.log(`PASS: the migrations, zentimo-cloud and the pages' column map agree on ${migrations.size} tables and ${count} columns`);
