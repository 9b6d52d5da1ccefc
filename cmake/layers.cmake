# The rule of the tree, checked when it is configured: a deliverable (a module, a program, the
# plugin) links libraries of the floor and its own libraries, never another deliverable's; the
# floor links only the floor. A deliverable's headers are on its own targets' include paths (and
# its tests'), so an include of another deliverable's header does not compile.
#
#   tarvik_floor(TARGET...)                   the targets are floor libraries
#   tarvik_deliverable(NAME TARGET...)        the targets make up deliverable NAME
#   tarvik_link_exception(NAME OTHER WHY)     deliverable NAME may link library OTHER (WHY)
#   tarvik_check_layers()                     at the end of the top-level list: fails on a breach

function(tarvik_floor)
  foreach(t ${ARGN})
    set_property(TARGET ${t} PROPERTY TARVIK_LAYER floor)
    set_property(GLOBAL APPEND PROPERTY TARVIK_LAYERED_TARGETS ${t})
  endforeach()
endfunction()

function(tarvik_deliverable name)
  foreach(t ${ARGN})
    set_property(TARGET ${t} PROPERTY TARVIK_LAYER ${name})
    set_property(GLOBAL APPEND PROPERTY TARVIK_LAYERED_TARGETS ${t})
  endforeach()
endfunction()

function(tarvik_link_exception name other why)
  set_property(GLOBAL APPEND PROPERTY TARVIK_LINK_EXCEPTIONS_${name} ${other})
  message(STATUS "layers: ${name} links ${other} (${why})")
endfunction()

# The targets a target links, directly and through what they link.
function(_tarvik_linked target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(NOT libs)
        continue()
      endif()
      foreach(lib ${libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        if(TARGET ${lib} AND NOT lib IN_LIST seen)
          list(APPEND seen ${lib})
          list(APPEND queue ${lib})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tarvik_check_layers)
  get_property(targets GLOBAL PROPERTY TARVIK_LAYERED_TARGETS)
  set(breaches "")
  foreach(t ${targets})
    get_target_property(layer ${t} TARVIK_LAYER)
    get_property(allowed GLOBAL PROPERTY TARVIK_LINK_EXCEPTIONS_${layer})
    _tarvik_linked(${t} linked)
    foreach(lib ${linked})
      get_target_property(other ${lib} TARVIK_LAYER)
      if(NOT other OR other STREQUAL "floor" OR other STREQUAL layer)
        continue()
      endif()
      if(NOT lib IN_LIST allowed)
        list(APPEND breaches "${t} (${layer}) links ${lib} (${other})")
      endif()
    endforeach()
  endforeach()
  if(breaches)
    list(JOIN breaches "\n  " text)
    message(FATAL_ERROR "A library links another deliverable's library:\n  ${text}\n"
                        "Move what both need into a floor library (docs/architecture.md).")
  endif()
endfunction()
