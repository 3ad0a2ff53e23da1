// Loads one IFC file end to end with web-ifc, the open-source engine the load is measured
// against: reads the file, opens the model, and takes every placed mesh's vertices and
// indices, as a viewer would to draw it. Prints one line:
// meshes=N triangles=N seconds=S
// web-ifc is not a dependency of the project: install it anywhere (npm install web-ifc) and
// name its folder in WEB_IFC_DIR (the folder holding web-ifc-api-node.js and its .wasm files).
//
//     WEB_IFC_DIR=/tmp/webifc/node_modules/web-ifc node bench/web_ifc_load.mjs FILE
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";

const dir = process.env.WEB_IFC_DIR;
const file = process.argv[2];
if (!dir || !file) {
    console.error("usage: WEB_IFC_DIR=<web-ifc folder> node web_ifc_load.mjs FILE");
    process.exit(2);
}
const require = createRequire(import.meta.url);
const WebIFC = require(join(dir, "web-ifc-api-node.js"));

const start = process.hrtime.bigint();
const api = new WebIFC.IfcAPI();
api.SetWasmPath(dir + "/", true);
await api.Init();
const model = api.OpenModel(new Uint8Array(readFileSync(file)));
let meshes = 0;
let triangles = 0;
api.StreamAllMeshes(model, (mesh) => {
    const placed = mesh.geometries;
    for (let i = 0; i < placed.size(); ++i) {
        const geometry = api.GetGeometry(model, placed.get(i).geometryExpressID);
        api.GetVertexArray(geometry.GetVertexData(), geometry.GetVertexDataSize());
        const indices = api.GetIndexArray(geometry.GetIndexData(), geometry.GetIndexDataSize());
        triangles += indices.length / 3;
        ++meshes;
        geometry.delete();
    }
});
api.CloseModel(model);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`meshes=${meshes} triangles=${triangles} seconds=${seconds.toFixed(3)}`);
