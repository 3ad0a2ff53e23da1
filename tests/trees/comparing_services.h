// Load services under which a loaded revision is compared with its base as the program compares it
// (the silent defaults merge a revision unmarked); installed for the object's lifetime.
#pragma once

#include "trees/model_load_services.h"
#include "trees/revision_compare.h"

namespace trees_test {

class Comparing_Services : public Model_Load_Services {
public:
    Comparing_Services() : previous_(install_model_load_services(this)) {}
    ~Comparing_Services() override { install_model_load_services(previous_); }
    Comparing_Services(const Comparing_Services&) = delete;
    Comparing_Services& operator=(const Comparing_Services&) = delete;
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        return ::compare_revision(model, base, revision, number);
    }

private:
    Model_Load_Services* previous_;
};

} // namespace trees_test
